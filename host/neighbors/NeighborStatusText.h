#pragma once
// The neighbours in `cdpd status`'s table: read from the report's JSON alone, so that the
// status table needs nothing else of the neighbours.
#include <string>

#include "host/json/Json.h"

namespace host {

/// The interfaces of a status report that heard CDP, as a table under the status table: each
/// interface's neighbours in one column ("DEVICE-ID PORT-ID", comma-separated), then its
/// counters. Empty when none heard any.
std::string neighborsStatusText(Json const& status);

}  // namespace host
