#pragma once
// A place in a text file as editors and compilers count it.
#include <cstddef>
#include <ostream>
#include <string>

namespace host {

/// Both 1-based; the column counts characters (UTF-8 code points), not bytes.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;

  bool operator==(TextPosition const&) const = default;
  /// "LINE:COLUMN"
  std::string text() const { return std::to_string(line) + ":" + std::to_string(column); }
};

inline std::ostream& operator<<(std::ostream& os, TextPosition const& p) { return os << p.text(); }

}  // namespace host
