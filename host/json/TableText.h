#pragma once
// Text for a table that a terminal shows as it is meant: cells made readable, widths counted
// in the columns a terminal gives them rather than in bytes.
#include <string>
#include <string_view>
#include <vector>

namespace host {

class TableText {
 public:
  /// `text` as UTF-8 a terminal cannot act on: bytes that are not UTF-8 become U+FFFD, control
  /// characters (C0, DEL, C1), newlines included, '?'.
  static std::string readable(std::string_view text);
  /// The columns a terminal gives valid UTF-8 `text`: two for a wide character, none for a
  /// combining one.
  static std::size_t columnsOf(std::string_view text);
  /// `rows` (the first the header) in columns two spaces apart, the last one not padded; the
  /// columns flagged in `right` aligned right. Every cell is made readable.
  static std::string table(std::vector<std::vector<std::string>> const& rows, std::vector<bool> const& right);
};

}  // namespace host
