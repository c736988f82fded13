#pragma once
// Keeping the transmitters in line with packet access and Ethernet status; shared by the
// packet-access and interface-selection handlers of CdpSm.
#include "cdp/CdpSm.h"

namespace Cdp::Agent {

/// Brings the transmitter of `intfId` in line with its packet access and its current status.
void cdpPamSmFollow(CdpSm& sm, Strand::IntfId intfId);
/// The same for every interface with a transmitter or packet access.
void cdpPamSmFollowAll(CdpSm& sm);

}  // namespace Cdp::Agent
