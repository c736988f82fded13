// Placeholder, replaced by the packet-access work.
#include "cdp/CdpSm.h"
namespace Cdp::Agent {
void CdpSm::handlePam() {}
void CdpSm::handlePam(Strand::IntfId) {}
}  // namespace Cdp::Agent
