#pragma once
// JSON text to value, and back from a path to the place in the text where its value starts.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/json/Json.h"

namespace host::JsonText {

/// Text that is not JSON: what() is what is wrong, offset() the byte where it shows.
class SyntaxError : public std::runtime_error {
 public:
  SyntaxError(std::size_t offset, std::string const& problem) : std::runtime_error(problem), offset_(offset) {}
  std::size_t offset() const noexcept { return offset_; }

 private:
  std::size_t offset_;
};

/// Deeper than any state or script file nests (a script's card text sits at depth 8).
inline constexpr std::size_t maxDepth = 32;

/// Called with each value that stands three objects deep (a state file's keyed entries), as
/// soon as it is parsed and with the keys on its way, and may replace it: so that a large file
/// can be brought to another form entry by entry, while each is still in the cache, rather than
/// held whole twice.
using Settle = std::function<void(std::string const& part, std::string const& field, std::string const& name, Json& v)>;

/// Parses `text`; throws SyntaxError. Besides JSON's own rules it refuses a NUL byte anywhere,
/// an object that names a key twice, and nesting deeper than maxDepth, each in linear time.
/// Gives up, with SyntaxError "interrupted by a stop signal", when `stop` says so (asked every
/// few thousand values). Hands each entry to `settle` when given.
Json parsed(std::string_view text, bool (*stop)() = nullptr, Settle const* settle = nullptr);

/// Byte offset of the first character of the value at `path` in `text`, which parsed(); for a
/// path the text does not hold, that of its nearest ancestor the text does hold. Reads the text
/// again, since only messages need positions.
std::size_t offsetOf(std::string_view text, JsonPointer const& path);

}  // namespace host::JsonText
