#include "tx/wire/CdpProtocol.h"

const U8 CDP_SNAP = 0xAA;
const U8 CDP_VERSION = 2;
const U8 CDP_DEFAULT_TTL = 90;

const U16 DEVICE_ID_TLV = 1;
const U16 PORT_ID_TLV = 3;
const U16 SOFTWARE_TLV = 5;
const U16 PLATFORM_TLV = 6;
const U16 SYSNAME_TLV = 20;
const U16 MANAGEMENT_IP_TLV = 22;

const U16 CDP_TRANSMIT_INTERVAL = 30;
const U32 CDP_ORG_CODE = 0x00000C;
const U16 CDP_PID = 0x2000;

// constinit: fixed at load, so other libraries' static initializers may already use it.
constinit const Strand::EthAddr ethAddrCdp(0x01, 0x00, 0x0C, 0xCC, 0xCC, 0xCC);
