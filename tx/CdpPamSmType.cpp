// CdpPamSm for the framework's generic interface.
#include "cdp/CdpSm.h"
#include "orba/Description.h"
#include "tx/CdpPamSm.h"

namespace Cdp::Agent {

// Builds the description through which generic code reaches a transmitter by name. Inputs and
// values are registered with getters only, the parent as a back reference, and handlers by member
// pointer. The compiler checks the pointers but not the quoted names, so a renamed method needs
// its string changed by hand.
Orba::TypeDescription CdpPamSm::fwkDescription() {
  return Orba::Describe<CdpPamSm>()
      .input("intfId", &CdpPamSm::intfId)
      .input("bridgingConfig", &CdpPamSm::bridgingConfig)
      .input("pam", &CdpPamSm::pam)
      .input("txClock", &CdpPamSm::txClock)
      .input("ethPhyIntfStatus", &CdpPamSm::ethPhyIntfStatus)
      .value("txClockTimeMin", &CdpPamSm::txClockTimeMin)
      .value("initialized", &CdpPamSm::initialized)
      .backReference("parent", &CdpPamSm::parent)
      .handler("handleInitialized", &CdpPamSm::handleInitialized)
      .handler("handleLinkStatus", &CdpPamSm::handleLinkStatus)
      .handler("handleTxClock", &CdpPamSm::handleTxClock)
      .handler("doSendCdpFrame", &CdpPamSm::doSendCdpFrame)
      .handler("handlePamReadable", &CdpPamSm::handlePamReadable);
}

}  // namespace Cdp::Agent
