// AgentCreator for the framework's generic interface.
#include "agent/AgentCreator.h"
#include "cdp/CdpSm.h"
#include "orba/Description.h"

namespace Cdp::Agent {

// Lists each attribute for generic access by name: the nine inputs, the six owned objects, one
// value and one handler, 17 entries in the order of the attribute ids. The names are the strings
// attributeString returns, so a rename has to be made in both places. The entries for inputs and
// owned objects read through the accessors, and an owned one shows null once its slot is emptied.
Orba::TypeDescription AgentCreator::fwkDescription() {
  return Orba::Describe<AgentCreator>()
      .input("allIntfStatusDir", &AgentCreator::allIntfStatusDir)
      .input("allIntfStatusLocalDir", &AgentCreator::allIntfStatusLocalDir)
      .input("ethPhyIntfStatusDir", &AgentCreator::ethPhyIntfStatusDir)
      .input("ethLagIntfStatusDir", &AgentCreator::ethLagIntfStatusDir)
      .input("cdpConfig", &AgentCreator::cdpConfig)
      .input("bridgingConfig", &AgentCreator::bridgingConfig)
      .input("netStatus", &AgentCreator::netStatus)
      .input("ipStatus", &AgentCreator::ipStatus)
      .input("entMib", &AgentCreator::entMib)
      .owned("deviceIntfStatusDir", &AgentCreator::deviceIntfStatusDir)
      .owned("pamDesiredIntfDir", &AgentCreator::pamDesiredIntfDir)
      .owned("ethDevPamCollection", &AgentCreator::ethDevPamCollection)
      .owned("intfStatusManager", &AgentCreator::intfStatusManager)
      .owned("ethDevPamManager", &AgentCreator::ethDevPamManager)
      .owned("cdpSm", &AgentCreator::cdpSm)
      .value("initialized", &AgentCreator::initialized)
      .handler("handleInitialized", &AgentCreator::handleInitialized);
}

}  // namespace Cdp::Agent
