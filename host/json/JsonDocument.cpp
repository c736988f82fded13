/*
 * Both factories pass their text to one constructor, which keeps it in `lines_` and parses it into
 * `value_`. Lookups later turn a path into a byte offset by reading that text again, then into a
 * line and column.
 */
#include "host/json/JsonDocument.h"

#include "host/json/JsonRelease.h"
#include "host/json/JsonText.h"
#include "host/json/TextFile.h"

namespace host {

JsonDocument JsonDocument::fromFile(std::string const& path, JsonText::Settle const* settle) {
  return JsonDocument(readTextFile(path), path, settle);
}

JsonDocument JsonDocument::fromText(std::string text, std::string name, JsonText::Settle const* settle) {
  return JsonDocument(std::move(text), std::move(name), settle);
}

JsonDocument::JsonDocument(std::string text, std::string name, JsonText::Settle const* settle)
    : name_(std::move(name)), lines_(std::move(text)) {
  try {
    value_ = JsonText::parsed(lines_.text(), &stopSignalWaiting, settle);
  } catch (JsonText::SyntaxError const& e) {
    // A waiting stop signal also ends the parse as a SyntaxError, so it leaves here with a
    // position too.
    throw InputError(name_, lines_.position(e.offset()), e.what());
  }
}

JsonDocument::~JsonDocument() { doRelease(value_); }

TextPosition JsonDocument::locate(JsonPointer const& path) const {
  return lines_.position(JsonText::offsetOf(lines_.text(), path));
}

InputError JsonDocument::errorAt(JsonPointer const& path, std::string_view what) const {
  return InputError(name_, locate(path), what);
}

}  // namespace host
