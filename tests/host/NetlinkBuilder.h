/*
 * Packs link, address, route and end-of-dump messages one after another into a single buffer, so a
 * test can hand the parser the bytes of a whole netlink dump or event. Each public call opens a
 * message with header(), fills in its fixed struct and attributes, and closes it with done(),
 * which moves the end of the data forward. The calls return the builder, so they chain, and
 * messages stand in call order. A test takes the raw bytes from data() and size(), or has them
 * parsed by parsed().
 */
#pragma once
// Builds the rtnetlink messages a kernel sends, byte for byte, for tests without one.
#include <libmnl/libmnl.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "host/kernel/NetlinkMessage.h"
#include "host/kernel/NetlinkParser.h"

struct LinkSpec {
  int index;
  std::string name;
  std::string kind;  // IFLA_INFO_KIND; empty: none
  int master = 0;
  bool up = true;    // IFF_UP | IFF_LOWER_UP, else IFF_UP only
  host::MacBytes mac{0x02, 0, 0, 0, 0, 0};
  std::optional<host::MacBytes> perm;
  unsigned type = ARPHRD_ETHER;
  // Set apart from `up`: with adminUp false and `up` left true, the message carries IFF_LOWER_UP
  // and IFF_RUNNING without IFF_UP.
  bool adminUp = true;  // IFF_UP
  std::optional<host::MacBytes> bondPerm;  // a bond member's IFLA_BOND_SLAVE_PERM_HWADDR
};

class NetlinkBuilder {
 public:
  NetlinkBuilder& link(LinkSpec const& s, bool deleted = false) {
    nlmsghdr* nlh = header(deleted ? RTM_DELLINK : RTM_NEWLINK);
    auto* ifi = static_cast<ifinfomsg*>(mnl_nlmsg_put_extra_header(nlh, sizeof(ifinfomsg)));
    ifi->ifi_family = AF_UNSPEC;
    ifi->ifi_index = s.index;
    ifi->ifi_type = static_cast<unsigned short>(s.type);
    ifi->ifi_flags = (s.adminUp ? IFF_UP : 0) | IFF_BROADCAST | IFF_MULTICAST | (s.up ? IFF_LOWER_UP | IFF_RUNNING : 0);
    mnl_attr_put_strz(nlh, IFLA_IFNAME, s.name.c_str());
    mnl_attr_put(nlh, IFLA_ADDRESS, 6, s.mac.data());
    if (s.perm) mnl_attr_put(nlh, IFLA_PERM_ADDRESS, 6, s.perm->data());
    mnl_attr_put_u32(nlh, IFLA_MTU, 1500);
    // Index 0 stands for no master, so the attribute is left out and not sent as zero.
    if (s.master) mnl_attr_put_u32(nlh, IFLA_MASTER, static_cast<std::uint32_t>(s.master));
    // Kind and bond member data share one IFLA_LINKINFO nest, opened when either is present; an
    // inner nest must end before the outer one, since ending a nest fixes its length.
    if (!s.kind.empty() || s.bondPerm) {
      nlattr* info = mnl_attr_nest_start(nlh, IFLA_LINKINFO);
      if (!s.kind.empty()) mnl_attr_put_strz(nlh, IFLA_INFO_KIND, s.kind.c_str());
      if (s.bondPerm) {
        mnl_attr_put_strz(nlh, IFLA_INFO_SLAVE_KIND, "bond");
        nlattr* slave = mnl_attr_nest_start(nlh, IFLA_INFO_SLAVE_DATA);
        mnl_attr_put_u8(nlh, IFLA_BOND_SLAVE_STATE, 0);
        mnl_attr_put(nlh, IFLA_BOND_SLAVE_PERM_HWADDR, 6, s.bondPerm->data());
        mnl_attr_nest_end(nlh, slave);
      }
      mnl_attr_nest_end(nlh, info);
    }
    return done(nlh);
  }
  NetlinkBuilder& addr(int index, char const* dotted, bool deleted = false, unsigned char scope = RT_SCOPE_UNIVERSE) {
    nlmsghdr* nlh = header(deleted ? RTM_DELADDR : RTM_NEWADDR);
    auto* ifa = static_cast<ifaddrmsg*>(mnl_nlmsg_put_extra_header(nlh, sizeof(ifaddrmsg)));
    ifa->ifa_family = AF_INET;
    ifa->ifa_prefixlen = 24;
    ifa->ifa_scope = scope;
    ifa->ifa_index = static_cast<unsigned>(index);
    std::uint32_t a = 0;
    unsigned b[4];
    std::sscanf(dotted, "%u.%u.%u.%u", &b[0], &b[1], &b[2], &b[3]);
    auto* p = reinterpret_cast<unsigned char*>(&a);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(b[i]);
    mnl_attr_put_u32(nlh, IFA_LOCAL, a);
    mnl_attr_put_u32(nlh, IFA_ADDRESS, a);
    return done(nlh);
  }
  NetlinkBuilder& route(int oif, bool deleted = false, unsigned char table = RT_TABLE_MAIN, unsigned char dstLen = 0,
                        std::uint32_t metric = 0) {
    nlmsghdr* nlh = header(deleted ? RTM_DELROUTE : RTM_NEWROUTE);
    auto* rtm = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(nlh, sizeof(rtmsg)));
    rtm->rtm_family = AF_INET;
    rtm->rtm_dst_len = dstLen;
    rtm->rtm_table = table;
    rtm->rtm_type = RTN_UNICAST;
    mnl_attr_put_u32(nlh, RTA_TABLE, table);
    mnl_attr_put_u32(nlh, RTA_OIF, static_cast<std::uint32_t>(oif));
    // A route without a metric carries no RTA_PRIORITY at all.
    if (metric != 0) mnl_attr_put_u32(nlh, RTA_PRIORITY, metric);
    return done(nlh);
  }
  NetlinkBuilder& end(std::uint16_t flags = NLM_F_MULTI) {
    nlmsghdr* nlh = header(NLMSG_DONE);
    nlh->nlmsg_flags = flags;
    // The extra header is zeroed, so the dump ends with status 0.
    mnl_nlmsg_put_extra_header(nlh, sizeof(int));
    return done(nlh);
  }

  char const* data() const { return buffer_; }
  std::size_t size() const { return size_; }
  host::NetlinkBatch parsed() const { return host::parseNetlink(buffer_, size_); }

 private:
  // Starts a message at the current end without moving it, so done() must follow before the next
  // header(), or that one overwrites this message.
  nlmsghdr* header(std::uint16_t type) {
    nlmsghdr* nlh = mnl_nlmsg_put_header(buffer_ + size_);
    nlh->nlmsg_type = type;
    return nlh;
  }
  NetlinkBuilder& done(nlmsghdr* nlh) {
    // Netlink messages start on 4-byte boundaries: a length of 45 moves the end by 48.
    size_ += MNL_ALIGN(nlh->nlmsg_len);
    return *this;
  }

  alignas(nlmsghdr) char buffer_[1 << 15];
  std::size_t size_ = 0;
};
