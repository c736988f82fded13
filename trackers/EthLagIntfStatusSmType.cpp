// EthLagIntfStatusSm for the framework's generic interface.
#include "cdp/CdpSm.h"
#include "orba/Description.h"
#include "trackers/EthLagIntfStatusSm.h"

namespace Cdp::Agent {

// `handleMember` is entered twice under one name; `Orba::overload` picks the signature, since the
// bare member address would be ambiguous. The form without arguments walks the port-channel's
// members, the other evaluates only the interface it is given.
Orba::TypeDescription EthLagIntfStatusSm::fwkDescription() {
  return Orba::Describe<EthLagIntfStatusSm>()
      .input("ethLagIntfStatus", &EthLagIntfStatusSm::ethLagIntfStatus)
      .backReference("parent", &EthLagIntfStatusSm::parent)
      .value("intfId", &EthLagIntfStatusSm::intfId)
      .handler("handleInitialized", &EthLagIntfStatusSm::handleInitialized)
      .handler("handleMember", Orba::overload<>(&EthLagIntfStatusSm::handleMember))
      .handler("handleMember", Orba::overload<Strand::IntfId>(&EthLagIntfStatusSm::handleMember))
      .handler("doDestroy", &EthLagIntfStatusSm::doDestroy)
      .function("ethLagIntfStatusSmFactory", &ethLagIntfStatusSmFactory);
}

}  // namespace Cdp::Agent
