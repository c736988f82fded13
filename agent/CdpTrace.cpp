/*
 * Looks up the "Cdp" trace facility once and returns that reference to each caller.
 */
#include "agent/CdpTrace.h"

namespace Cdp::Agent {

Orba::TraceFacility& cdpTrace() noexcept {
  static Orba::TraceFacility& facility = Orba::traceFacility("Cdp");
  return facility;
}

}  // namespace Cdp::Agent
