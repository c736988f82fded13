#pragma once
// Turns a buffer of rtnetlink messages into plain values (NetlinkMessage.h).
#include <cstddef>

#include "host/kernel/NetlinkMessage.h"

namespace host {

/// Pure over its bytes, which are aligned as a netlink header is (4 bytes): any buffer, however short or malformed, gives a batch; what cannot be
/// read is counted in `malformed`. Messages of other types and families are left out.
NetlinkBatch parseNetlink(void const* data, std::size_t length);

}  // namespace host
