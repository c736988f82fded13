#include "host/JsonDocument.h"

#include "host/TextFile.h"

namespace host {

namespace {

/// nlohmann's message less its "[json.exception...] parse error at line L, column C: " lead.
std::string parseProblem(Json::parse_error const& e) {
  std::string_view const what = e.what();
  std::size_t const lead = what.find("parse error");
  std::size_t const colon = lead == std::string_view::npos ? lead : what.find(": ", lead);
  return std::string(colon == std::string_view::npos ? what : what.substr(colon + 2));
}

}  // namespace

JsonDocument JsonDocument::fromFile(std::string const& path) {
  return JsonDocument(readTextFile(path), path);
}

JsonDocument JsonDocument::fromText(std::string text, std::string name) {
  return JsonDocument(std::move(text), std::move(name));
}

JsonDocument::JsonDocument(std::string text, std::string name)
    : name_(std::move(name)), lines_(std::move(text)) {
  try {
    index_ = PositionIndex::parsed(lines_.text(), value_);
  } catch (Json::parse_error const& e) {
    // `byte` counts characters read, so the last one read, where the parser gave up, is
    // one before it.
    std::size_t const offset = e.byte == 0 ? 0 : e.byte - 1;
    throw InputError(name_, lines_.position(offset), parseProblem(e));
  }
}

TextPosition JsonDocument::locate(JsonPointer const& path) const {
  return lines_.position(index_.offset(path));
}

InputError JsonDocument::errorAt(JsonPointer const& path, std::string_view what) const {
  return InputError(name_, locate(path), what);
}

}  // namespace host
