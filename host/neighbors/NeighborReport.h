#pragma once
// What `cdpd neighbors` and the neighbours column of `cdpd status` show: the table as JSON
// (its names are documented in README.md) and that JSON as text for people.
#include <string>
#include <string_view>

#include "host/json/Json.h"
#include "host/neighbors/NeighborTable.h"
#include "host/neighbors/ShownText.h"

namespace host {

/// {"time", "neighbors": [...], "interfaces": [...counters...]}; `now` in event-loop seconds.
Json neighborsReport(NeighborTable const& table, double now);

/// The switch's table: Device ID, local interface, hold time left, capability, platform,
/// Port ID; with `detail` every field decoded, neighbour by neighbour.
std::string neighborsText(Json const& report, bool detail);

/// Adds to one interface row of a status report, by its "name", its neighbours ("neighbors":
/// [{"deviceId", "portId"}]) and counters ("neighborCounters"); an interface never heard from
/// gets an empty list and zero counters.
void doAddNeighborsToRow(Json& row, NeighborTable const& table);
/// The same for each interface row of a status report.
void doAddNeighborsToStatus(Json& status, NeighborTable const& table);
/// The capability bits by the names switches give them, and their one-letter codes.
struct CapabilityName {
  U32 bit;
  char const* name;
  char const* code;
};
extern CapabilityName const capabilityNames[11];

}  // namespace host
