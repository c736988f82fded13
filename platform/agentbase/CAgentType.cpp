// Description of the agent base.
#include "agentbase/CAgent.h"
#include "orba/Description.h"

namespace AgentBase {
Orba::TypeDescription CAgent::fwkDescription() {
  return Orba::Describe<CAgent>().input("entityManager", &CAgent::entityManager);
}
}  // namespace AgentBase
