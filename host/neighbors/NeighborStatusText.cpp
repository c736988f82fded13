/*
 * Makes the neighbour part of the status table from the JSON of a status report, one line for each
 * interface that has something to show.
 */
#include "host/neighbors/NeighborStatusText.h"

#include <vector>

#include "host/json/TableText.h"
#include "host/neighbors/ShownText.h"

namespace host {

namespace {

std::string text(Json const& j) { return j.is_string() ? shownText(j.get<std::string>()) : j.is_null() ? "-" : j.dump(); }

}  // namespace

std::string neighborsStatusText(Json const& status) {
  auto const interfaces = status.find("interfaces");
  if (interfaces == status.end() || !interfaces->is_array()) return {};
  std::vector<std::vector<std::string>> rows = {
      {"interface", "neighbors", "frames", "taken", "checksum errors", "malformed", "over a bound"}};
  for (Json const& row : *interfaces) {
    auto const c = row.find("neighborCounters");
    auto const list = row.find("neighbors");
    // Rows that carry no neighbour data are skipped; this also catches a row that is not an
    // object, so the value calls below can rely on one.
    if (c == row.end() || !c->is_object() || list == row.end() || !list->is_array()) continue;
    // An interface whose frames were all refused still has a count and stays in the table, with a
    // dash for its neighbours.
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
  // Only the heading is there, so the whole section is dropped.
  if (rows.size() == 1) return {};
  return "\nneighbours (CDP frames received)\n" + TableText::table(rows, {});
}

}  // namespace host
