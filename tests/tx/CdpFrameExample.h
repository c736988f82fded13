#pragma once
// One frame's fields of every kind, for the frame tests and the frame benchmark alike.
#include "tx/wire/CdpFrame.h"

namespace Cdp::Agent {

inline CdpFrameFields exampleFrameFields() {
  CdpFrameFields f;
  f.src = f.device = Strand::EthAddr(0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
  f.port = "Ethernet1";
  f.software = "1.0";
  f.host = "sw1";
  f.management = *Strand::IpAddr::parse("10.0.0.1");
  return f;
}

}  // namespace Cdp::Agent
