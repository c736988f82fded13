#pragma once
// What `cdpd status` shows: the identity advertised and, per interface, how far it is on the
// road to sending, built by walking the agent through the framework's generic interface.
#include <string>

#include "host/json/Json.h"
#include "orba/PtrInterface.h"

namespace host {

/// The report as JSON (its form is documented in README.md): `agent` is the plug-in's agent
/// object, `now` the event-loop time. Reads only; an agent not yet built gives no interfaces.
Json statusReport(Orba::PtrInterface const* agent, double now);

/// The same as a table for people: identity lines, then one row per interface.
std::string statusText(Json const& report);

}  // namespace host
