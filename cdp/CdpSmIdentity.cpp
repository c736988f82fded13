// Placeholder, replaced by the identity work.
#include "cdp/CdpSm.h"
namespace Cdp::Agent {
void CdpSm::handleHostName() {}
void CdpSm::handleSoftwareVersion() {}
Strand::IpAddr const CdpSm::getManagementIpAddr() { return Strand::IpAddr(); }
}  // namespace Cdp::Agent
