#pragma once
// What cdpd reads from rtnetlink messages, in plain values: links, IPv4 addresses and IPv4
// default routes. Nothing here refers to the platform, so that a parser over raw bytes can be
// fed anything.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace host {

using MacBytes = std::array<std::uint8_t, 6>;

/// RTM_NEWLINK / RTM_DELLINK.
struct LinkMessage {
  bool deleted = false;
  int index = 0;
  std::string name;
  unsigned type = 0;   // ARPHRD_*
  unsigned flags = 0;  // IFF_*
  std::optional<MacBytes> addr;
  /// IFLA_PERM_ADDRESS, else a bond member's IFLA_BOND_SLAVE_PERM_HWADDR.
  std::optional<MacBytes> permAddr;
  /// IFLA_INFO_KIND: "bond", "team", "bridge", "veth", ...; empty for a hardware device.
  std::string kind;
  /// IFLA_MASTER, 0 when none.
  int master = 0;
};

/// RTM_NEWADDR / RTM_DELADDR, IPv4 only.
struct AddrMessage {
  bool deleted = false;
  int index = 0;
  std::uint8_t scope = 0;  // RT_SCOPE_*
  std::uint32_t addr = 0;  // network byte order
};

/// RTM_NEWROUTE / RTM_DELROUTE of an IPv4 default route in the main table.
struct RouteMessage {
  bool deleted = false;
  int oif = 0;
  std::uint32_t priority = 0;
};

using NetlinkMessage = std::variant<LinkMessage, AddrMessage, RouteMessage>;

/// Everything one buffer of netlink messages says.
struct NetlinkBatch {
  std::vector<NetlinkMessage> messages;
  /// NLMSG_DONE seen: a dump has ended.
  bool done = false;
  /// A dump part carried NLM_F_DUMP_INTR: the kernel's tables changed under it.
  bool interrupted = false;
  /// NLMSG_ERROR with a nonzero code (a negative errno), or 0.
  int error = 0;
  /// Messages skipped because they were cut short or malformed.
  int malformed = 0;
};

}  // namespace host
