#pragma once
// Where each value of a JSON text starts, since the parsed value keeps no positions.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/Json.h"

namespace host {

class PositionIndex {
 public:
  /// Parses `text` into `value` and notes where every value in it starts.
  /// Throws Json::parse_error on bad syntax.
  static PositionIndex parsed(std::string_view text, Json& value);

  /// Byte offset of the first character of the value at `path`; for a path the text does not
  /// hold, that of its nearest ancestor the text does hold.
  std::size_t offset(JsonPointer path) const;

 private:
  std::unordered_map<std::string, std::size_t> offsets_;
};

}  // namespace host
