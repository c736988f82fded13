// CdpAgent for the framework's generic interface.
#include "agent/CdpAgent.h"
#include "orba/Description.h"

namespace Cdp::Agent {

Orba::TypeDescription CdpAgent::fwkDescription() {
  return Orba::Describe<CdpAgent>().owned("agent", &CdpAgent::agent);
}

}  // namespace Cdp::Agent
