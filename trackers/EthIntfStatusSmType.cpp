// EthIntfStatusSm for the framework's generic interface.
#include "cdp/CdpSm.h"
#include "orba/Description.h"
#include "trackers/EthIntfStatusSm.h"

namespace Cdp::Agent {

// Ties each name to the member that serves it, so a new input or handler needs its own line here.
// `parent` is a back-reference, in keeping with the plain pointer that the tracker holds.
Orba::TypeDescription EthIntfStatusSm::fwkDescription() {
  return Orba::Describe<EthIntfStatusSm>()
      .input("intfStatus", &EthIntfStatusSm::intfStatus)
      .backReference("parent", &EthIntfStatusSm::parent)
      .value("intfId", &EthIntfStatusSm::intfId)
      .handler("handleInitialized", &EthIntfStatusSm::handleInitialized)
      .handler("handleForwardingModel", &EthIntfStatusSm::handleForwardingModel)
      .handler("doDestroy", &EthIntfStatusSm::doDestroy)
      .function("ethIntfStatusSmFactory", &ethIntfStatusSmFactory);
}

}  // namespace Cdp::Agent
