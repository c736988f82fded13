#pragma once
// A parsed JSON file that can still say where each of its values was written.
#include <string>
#include <string_view>

#include "host/json/InputError.h"
#include "host/json/Json.h"
#include "host/json/JsonText.h"
#include "host/json/TextLines.h"
#include "host/json/TextPosition.h"

namespace host {

class JsonDocument {
 public:
  /// Reads and parses `path`. Throws InputError "PATH:1:1: cannot read: REASON" or, on bad
  /// syntax, "PATH:LINE:COLUMN: what is wrong".
  /// `settle`, when given, sees each entry as it is parsed (JsonText::Settle).
  static JsonDocument fromFile(std::string const& path, JsonText::Settle const* settle = nullptr);
  /// Parses `text`; `name` stands for the file in messages. Reading and parsing give way to a
  /// waiting SIGINT or SIGTERM with an InputError, so that a large file never delays a stop.
  static JsonDocument fromText(std::string text, std::string name, JsonText::Settle const* settle = nullptr);
  JsonDocument(JsonDocument&&) noexcept = default;
  JsonDocument& operator=(JsonDocument&&) noexcept = default;
  /// A large document dies when memory may be short: its value is freed without memory.
  ~JsonDocument();

  std::string const& name() const noexcept { return name_; }
  std::string const& text() const noexcept { return lines_.text(); }
  Json const& value() const noexcept { return value_; }
  /// For a reader that takes the value apart; messages still find their places in the text.
  Json& value() noexcept { return value_; }
  /// Where the value at `path` starts; for a path the document does not hold, where its
  /// nearest ancestor that it holds starts. Reads the text again: for messages only.
  TextPosition locate(JsonPointer const& path) const;
  /// "NAME:LINE:COLUMN: what", placed at the value at `path`.
  InputError errorAt(JsonPointer const& path, std::string_view what) const;

 private:
  JsonDocument(std::string text, std::string name, JsonText::Settle const* settle);

  std::string name_;
  TextLines lines_;
  Json value_;
};

}  // namespace host
