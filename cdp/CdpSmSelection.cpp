// Placeholder, replaced by the interface-selection work.
#include "cdp/CdpSm.h"
namespace Cdp::Agent {
void CdpSm::handleIntfNames() {}
void CdpSm::handleIntfNames(Strand::IntfId) {}
void CdpSm::handleLagNames() {}
void CdpSm::handleLagNames(Strand::IntfId) {}
void CdpSm::handleEthIntfStatus() {}
void CdpSm::handleEthIntfStatus(Strand::IntfId) {}
void CdpSm::handleEthLagIntfStatus() {}
void CdpSm::handleEthLagIntfStatus(Strand::IntfId) {}
void handleCdpConfigOrIntfStatus(Orba::Ptr<CdpSm>, Strand::IntfId) {}
void handleCdpConfigOrLagIntfStatus(Orba::Ptr<CdpSm>, Strand::IntfId) {}
}  // namespace Cdp::Agent
