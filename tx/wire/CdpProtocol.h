#pragma once
// Wire constants of CDP version 2 over 802.3 with LLC/SNAP.
#include "base/Types.h"
#include "base/EthAddr.h"

// The plug-in exports these (everything else of it is hidden); each object that links this
// library holds its own copy.
#pragma GCC visibility push(default)

extern const U8 CDP_SNAP;
extern const U8 CDP_VERSION;
extern const U8 CDP_DEFAULT_TTL;

extern const U16 DEVICE_ID_TLV;
extern const U16 PORT_ID_TLV;
extern const U16 SOFTWARE_TLV;
extern const U16 PLATFORM_TLV;
extern const U16 SYSNAME_TLV;
extern const U16 MANAGEMENT_IP_TLV;

/// Seconds between frames.
extern const U16 CDP_TRANSMIT_INTERVAL;
extern const U32 CDP_ORG_CODE;
extern const U16 CDP_PID;

/// The multicast destination of every frame: 01:00:0c:cc:cc:cc.
extern const Strand::EthAddr ethAddrCdp;

#pragma GCC visibility pop
