/*
 * Walks a buffer of netlink messages and copies what it reads into one batch of plain values.
 * parseNetlink frames each message by its own length and hands it by type to parseLink, parseAddr
 * or parseRoute. These return false only for a message that can't be read, which is then counted;
 * one that is merely of no interest returns true and adds nothing. A message is appended as the
 * last step of its parser, so a failure halfway leaves no partial entry.
 */
#include "host/kernel/NetlinkParser.h"

// libmnl rather than libnl-route-3: it only walks messages and attributes over the caller's
// buffer, which keeps this parser a pure function; the keyed model is ours (KernelModel.h).
#include <libmnl/libmnl.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstring>

namespace host {

namespace {

// Must stay above the highest attribute type looked up here: IFLA_PERM_ADDRESS is 54. Higher types
// are dropped by collect.
constexpr std::size_t maxAttr = 64;

// Attributes by type, as pointers into the caller's buffer, so good only as long as that is. Of a
// type that comes twice the last one stays.
struct Attrs {
  nlattr const* at[maxAttr] = {};
  nlattr const* get(unsigned type) const { return type < maxAttr ? at[type] : nullptr; }
};

int collect(nlattr const* attr, void* data) {
  unsigned const type = mnl_attr_get_type(attr);
  if (type < maxAttr) static_cast<Attrs*>(data)->at[type] = attr;
  return MNL_CB_OK;
}

bool parseAttrs(nlmsghdr const* nlh, std::size_t header, Attrs& out) {
  // The walk gives MNL_CB_ERROR, below MNL_CB_STOP, on failure; collect itself never stops it.
  return mnl_attr_parse(nlh, static_cast<unsigned>(header), collect, &out) >= MNL_CB_STOP;
}

std::optional<MacBytes> macOf(nlattr const* attr) {
  // Hardware addresses of other lengths exist, such as InfiniBand's 20 bytes: such a link is kept,
  // without an address.
  if (!attr || mnl_attr_get_payload_len(attr) != 6) return std::nullopt;
  MacBytes mac;
  std::memcpy(mac.data(), mnl_attr_get_payload(attr), 6);
  return mac;
}

// Leaves `*out` alone on failure, so a caller can set a default first and ignore the result, as
// parseRoute does for the table and the priority.
bool u32Of(nlattr const* attr, std::uint32_t* out) {
  if (!attr || mnl_attr_validate(attr, MNL_TYPE_U32) < 0) return false;
  *out = mnl_attr_get_u32(attr);
  return true;
}

std::string stringOf(nlattr const* attr) {
  if (!attr) return {};
  auto const* p = static_cast<char const*>(mnl_attr_get_payload(attr));
  // Bounded by the payload, since a string attribute may come without its terminating NUL.
  return std::string(p, strnlen(p, mnl_attr_get_payload_len(attr)));
}

bool parseLink(nlmsghdr const* nlh, NetlinkBatch& batch) {
  if (mnl_nlmsg_get_payload_len(nlh) < sizeof(ifinfomsg)) return false;
  auto const* ifi = static_cast<ifinfomsg const*>(mnl_nlmsg_get_payload(nlh));
  Attrs attrs;
  if (!parseAttrs(nlh, sizeof(ifinfomsg), attrs)) return false;
  LinkMessage link;
  link.deleted = nlh->nlmsg_type == RTM_DELLINK;
  link.index = ifi->ifi_index;
  link.type = ifi->ifi_type;
  link.flags = ifi->ifi_flags;
  link.name = stringOf(attrs.get(IFLA_IFNAME));
  // Later messages refer to a link by index and its users by name, so one without either is
  // counted as malformed.
  if (link.name.empty() || link.index <= 0) return false;
  link.addr = macOf(attrs.get(IFLA_ADDRESS));
  link.permAddr = macOf(attrs.get(IFLA_PERM_ADDRESS));
  std::uint32_t master = 0;
  if (u32Of(attrs.get(IFLA_MASTER), &master)) link.master = static_cast<int>(master);
  if (nlattr const* info = attrs.get(IFLA_LINKINFO)) {
    Attrs nested;
    if (mnl_attr_parse_nested(info, collect, &nested) < MNL_CB_STOP) return false;
    link.kind = stringOf(nested.get(IFLA_INFO_KIND));
    // Kernels before 5.6 give a bond member's burned-in address only in its bond's slave data.
    nlattr const* slave = nested.get(IFLA_INFO_SLAVE_DATA);
    // Attribute numbers in the slave data belong to the master's kind: the same number under a
    // bridge means something else, hence the check for "bond".
    if (!link.permAddr && slave && stringOf(nested.get(IFLA_INFO_SLAVE_KIND)) == "bond") {
      Attrs bond;
      if (mnl_attr_parse_nested(slave, collect, &bond) < MNL_CB_STOP) return false;
      link.permAddr = macOf(bond.get(IFLA_BOND_SLAVE_PERM_HWADDR));
    }
  }
  batch.messages.emplace_back(std::move(link));
  return true;
}

bool parseAddr(nlmsghdr const* nlh, NetlinkBatch& batch) {
  if (mnl_nlmsg_get_payload_len(nlh) < sizeof(ifaddrmsg)) return false;
  auto const* ifa = static_cast<ifaddrmsg const*>(mnl_nlmsg_get_payload(nlh));
  // Another family is no error: true here keeps it out of the malformed count.
  if (ifa->ifa_family != AF_INET) return true;
  Attrs attrs;
  if (!parseAttrs(nlh, sizeof(ifaddrmsg), attrs)) return false;
  // IFA_LOCAL is the address itself; IFA_ADDRESS is the peer's on point-to-point links.
  nlattr const* a = attrs.get(IFA_LOCAL) ? attrs.get(IFA_LOCAL) : attrs.get(IFA_ADDRESS);
  if (!a || mnl_attr_get_payload_len(a) != 4) return false;
  AddrMessage addr;
  addr.deleted = nlh->nlmsg_type == RTM_DELADDR;
  addr.index = static_cast<int>(ifa->ifa_index);
  addr.scope = ifa->ifa_scope;
  std::memcpy(&addr.addr, mnl_attr_get_payload(a), 4);
  batch.messages.emplace_back(addr);
  return true;
}

bool parseRoute(nlmsghdr const* nlh, NetlinkBatch& batch) {
  if (mnl_nlmsg_get_payload_len(nlh) < sizeof(rtmsg)) return false;
  auto const* rtm = static_cast<rtmsg const*>(mnl_nlmsg_get_payload(nlh));
  // A prefix length of 0 makes it a default route; blackhole and unreachable defaults have a type
  // other than RTN_UNICAST and are passed over.
  if (rtm->rtm_family != AF_INET || rtm->rtm_dst_len != 0 || rtm->rtm_type != RTN_UNICAST) return true;
  Attrs attrs;
  if (!parseAttrs(nlh, sizeof(rtmsg), attrs)) return false;
  std::uint32_t table = rtm->rtm_table;
  // The header's table field has only 8 bits, so a number such as 1000 comes whole only in
  // RTA_TABLE, which wins when present.
  u32Of(attrs.get(RTA_TABLE), &table);
  if (table != RT_TABLE_MAIN) return true;
  RouteMessage route;
  route.deleted = nlh->nlmsg_type == RTM_DELROUTE;
  std::uint32_t oif = 0;
  if (!u32Of(attrs.get(RTA_OIF), &oif)) return true;  // multipath defaults name no one interface
  route.oif = static_cast<int>(oif);
  // Without the attribute the priority stays 0, the kernel's most preferred metric.
  u32Of(attrs.get(RTA_PRIORITY), &route.priority);
  batch.messages.emplace_back(route);
  return true;
}

}  // namespace

NetlinkBatch parseNetlink(void const* data, std::size_t length) {
  NetlinkBatch batch;
  auto const* at = static_cast<char const*>(data);
  std::size_t left = length;
  // Bounds are checked here, not by mnl_nlmsg_ok(), which takes a length of 2 GiB or more as
  // negative; a message must fit with its padding, since attribute walks run to its end.
  while (left > 0) {
    auto const* nlh = reinterpret_cast<nlmsghdr const*>(at);
    // Aligned in size_t: in 32 bits a length near 2^32 aligns to 0 and the walk never moves on.
    std::size_t const aligned = left < sizeof(nlmsghdr) ? 0 : MNL_ALIGN(std::size_t{nlh->nlmsg_len});
    // A length under 16, the header's size, could leave the walk in place. With 18 bytes left, a
    // length of 17 aligns to 20 and is refused too.
    if (left < sizeof(nlmsghdr) || nlh->nlmsg_len < sizeof(nlmsghdr) || aligned > left) {
      // Without a usable length the next message can't be found, so the whole rest counts as one
      // malformed message.
      ++batch.malformed;
      break;
    }
    if (nlh->nlmsg_flags & NLM_F_DUMP_INTR) batch.interrupted = true;
    bool ok = true;
    switch (nlh->nlmsg_type) {
      case NLMSG_DONE:
        batch.done = true;
        break;
      case NLMSG_ERROR:
        if (mnl_nlmsg_get_payload_len(nlh) < sizeof(nlmsgerr)) {
          ok = false;
        } else {
          int const code = static_cast<nlmsgerr const*>(mnl_nlmsg_get_payload(nlh))->error;
          // Code 0 is an acknowledgement, not an error. Of several errors in one buffer the last
          // is kept.
          if (code != 0) batch.error = code;
        }
        break;
      case RTM_NEWLINK:
      case RTM_DELLINK:
        ok = parseLink(nlh, batch);
        break;
      case RTM_NEWADDR:
      case RTM_DELADDR:
        ok = parseAddr(nlh, batch);
        break;
      case RTM_NEWROUTE:
      case RTM_DELROUTE:
        ok = parseRoute(nlh, batch);
        break;
      default:
        break;
    }
    if (!ok) ++batch.malformed;
    at += aligned;
    left -= aligned;
  }
  return batch;
}

}  // namespace host
