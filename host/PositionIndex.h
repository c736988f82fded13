#pragma once
// Where each value of a JSON text starts, since the parsed value keeps no positions.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/Json.h"

namespace host {

class PositionIndex {
 public:
  /// Text that is not JSON: what() is what is wrong, offset() the byte where it shows.
  class SyntaxError : public std::runtime_error {
   public:
    SyntaxError(std::size_t offset, std::string const& problem)
        : std::runtime_error(problem), offset_(offset) {}
    std::size_t offset() const noexcept { return offset_; }

   private:
    std::size_t offset_;
  };

  /// Parses `text` into `value` and notes where every value in it starts; throws SyntaxError.
  static PositionIndex parsed(std::string_view text, Json& value);

  /// Byte offset of the first character of the value at `path`; for a path the text does not
  /// hold, that of its nearest ancestor the text does hold.
  std::size_t offset(JsonPointer path) const;

 private:
  std::unordered_map<std::string, std::size_t> offsets_;
};

}  // namespace host
