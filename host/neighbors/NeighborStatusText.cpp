#include "host/neighbors/NeighborStatusText.h"

#include "host/json/TerminalColumns.h"
#include "host/neighbors/ShownText.h"

namespace host {

namespace {

std::string text(Json const& j) { return j.is_string() ? shownText(j.get<std::string>()) : j.is_null() ? "-" : j.dump(); }

}  // namespace

std::string textColumns(std::vector<std::vector<std::string>> const& rows) {
  std::vector<std::vector<std::size_t>> columns;  // counted once: a table may have 10^4 rows
  std::vector<std::size_t> width;
  for (auto const& r : rows) {
    width.resize(std::max(width.size(), r.size()), 0);
    columns.emplace_back();
    for (std::size_t c = 0; c < r.size(); ++c) {
      columns.back().push_back(terminalColumns(r[c]));
      width[c] = std::max(width[c], columns.back().back());
    }
  }
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto const& r = rows[i];
    for (std::size_t c = 0; c < r.size(); ++c) {
      out += r[c];
      if (c + 1 < r.size()) out += std::string(width[c] - columns[i][c] + 2, ' ');
    }
    out += '\n';
  }
  return out;
}

std::string neighborsStatusText(Json const& status) {
  auto const interfaces = status.find("interfaces");
  if (interfaces == status.end() || !interfaces->is_array()) return {};
  std::vector<std::vector<std::string>> rows = {
      {"interface", "neighbors", "frames", "taken", "checksum errors", "malformed", "over a bound"}};
  for (Json const& row : *interfaces) {
    auto const c = row.find("neighborCounters");
    auto const list = row.find("neighbors");
    if (c == row.end() || !c->is_object() || list == row.end() || !list->is_array()) continue;
    if (list->empty() && c->value("framesReceived", Json(0)) == Json(0)) continue;
    std::string cell;
    for (Json const& n : *list) {
      if (!n.is_object()) continue;
      cell += (cell.empty() ? "" : ", ") + text(n.value("deviceId", Json())) + " " + text(n.value("portId", Json()));
    }
    std::vector<std::string> line = {text(row.value("name", Json())), cell.empty() ? "-" : cell};
    for (char const* key : {"framesReceived", "framesTaken", "checksumErrors", "malformed", "overBound"}) {
      line.push_back(text(c->value(key, Json())));
    }
    rows.push_back(line);
  }
  if (rows.size() == 1) return {};
  return "\nneighbours (CDP frames received)\n" + textColumns(rows);
}

}  // namespace host
