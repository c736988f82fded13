/*
 * Lays out rows of text in two passes. The first makes each cell readable and then measures it, in
 * that order because a replaced byte may fill a different width than the original. The second pads
 * and joins, which has to wait until the widest cell of each column is known.
 */
#include "host/json/TableText.h"

#include <algorithm>

#include "host/json/TerminalColumns.h"

namespace host {

std::string TableText::readable(std::string_view text) {
  Utf8 const utf8;
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    if (text[0] >= 0x20 && text[0] < 0x7f) {  // most names: no decoding needed
      out += text[0];
      text.remove_prefix(1);
      continue;
    }
    auto const [c, n] = utf8.next(text);
    if (n == 0) out += "\xef\xbf\xbd";
    else if (controlCharacter(c)) out += '?';
    else out += text.substr(0, n);
    // A bad byte has length 0, so at least one byte is dropped to keep the loop moving; decoding
    // restarts at the next byte.
    text.remove_prefix(std::max<std::size_t>(n, 1));
  }
  return out;
}

std::size_t TableText::columnsOf(std::string_view text) { return terminalColumns(text); }

std::string TableText::table(std::vector<std::vector<std::string>> const& rows, std::vector<bool> const& right) {
  struct Cell {
    std::string text;
    std::size_t columns;  // counted once: a table may have 10^5 rows
  };
  std::vector<std::vector<Cell>> cells;
  std::vector<std::size_t> width;
  for (auto const& r : rows) {
    cells.emplace_back();
    for (std::size_t c = 0; c < r.size(); ++c) {
      std::string text = readable(r[c]);
      std::size_t const columns = columnsOf(text);
      cells.back().push_back({std::move(text), columns});
      // Rows may differ in length; a longer one adds columns as it goes.
      if (width.size() <= c) width.push_back(0);
      width[c] = std::max(width[c], columns);
    }
  }
  std::string out;
  for (auto const& r : cells) {
    for (std::size_t c = 0; c < r.size(); ++c) {
      // Cannot underflow, since width[c] is the maximum over the column: width 6 and a 4-column
      // cell give 2 spaces.
      std::string const pad(width[c] - r[c].columns, ' ');
      bool const last = c + 1 == r.size();
      out += (c ? "  " : "") + (c < right.size() && right[c] ? pad + r[c].text : last ? r[c].text : r[c].text + pad);
    }
    out += '\n';
  }
  return out;
}

}  // namespace host
