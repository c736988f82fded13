/*
 * Passes netlink buffers, whole, cut short or altered, to the parser and checks the typed
 * messages, the flags and the count of malformed input that come back. Messages appear in the
 * order the builder added them, which is why the tests pick them by position; the tests of damaged
 * input work on the raw bytes instead. Further tests cover rules applied to parsed links and
 * names: which interfaces are chosen, how a host name is split from its domain, and which
 * interface names may be announced. That last rule is held against the state database, so the two
 * cannot drift apart unnoticed.
 */
#include "host/kernel/NetlinkParser.h"

#include <gtest/gtest.h>

#include <random>

#include "NetlinkBuilder.h"
#include "host/json/InputError.h"
#include "host/kernel/HostName.h"
#include "host/kernel/InterfaceChooser.h"
#include "host/kernel/InterfaceName.h"
#include "host/kernel/KernelHost.h"
#include "host/state/StateDatabase.h"

using host::AddrMessage;
using host::Json;
using host::LinkMessage;
using host::RouteMessage;

TEST(NetlinkParser, aBondMemberLinkGivesEveryFieldTheKernelSent) {
  NetlinkBuilder b;
  b.link({.index = 3, .name = "eth0", .master = 7, .mac = {2, 0, 0, 0, 0, 3}, .perm = host::MacBytes{0, 0x1b, 0x21, 1, 2, 3}});
  // The trailing true makes this a deletion; its attributes are parsed all the same, so kind is
  // still filled in below.
  b.link({.index = 7, .name = "bond0", .kind = "bond", .up = false}, true);
  host::NetlinkBatch const batch = b.parsed();
  ASSERT_EQ(batch.messages.size(), 2U);
  EXPECT_EQ(batch.malformed, 0);
  // std::get throws if the message is of another type, so a wrong alternative fails the test.
  auto const& eth = std::get<LinkMessage>(batch.messages[0]);
  EXPECT_FALSE(eth.deleted);
  EXPECT_EQ(eth.index, 3);
  EXPECT_EQ(eth.name, "eth0");
  EXPECT_EQ(eth.type, unsigned{ARPHRD_ETHER});
  EXPECT_EQ(eth.master, 7);
  EXPECT_EQ(eth.kind, "");
  EXPECT_EQ(eth.addr, (host::MacBytes{2, 0, 0, 0, 0, 3}));
  EXPECT_EQ(eth.permAddr, (host::MacBytes{0, 0x1b, 0x21, 1, 2, 3}));
  EXPECT_TRUE(eth.flags & IFF_LOWER_UP);
  auto const& bond = std::get<LinkMessage>(batch.messages[1]);
  EXPECT_TRUE(bond.deleted);
  EXPECT_EQ(bond.kind, "bond");
  // No permanent address in the message means an empty optional, not an address of zeros.
  EXPECT_FALSE(bond.permAddr);
  EXPECT_FALSE(bond.flags & IFF_LOWER_UP);
}

TEST(NetlinkParser, keepsIpv4AddressesAndMainTableDefaultRoutesOnly) {
  NetlinkBuilder b;
  // The second address has host scope and is still kept: the parser records the scope and leaves
  // the choice to later code.
  b.addr(3, "10.1.2.3").addr(3, "10.1.2.3", true, RT_SCOPE_HOST);
  // Of the four routes two are dropped, one for its table and one for its prefix length of 24,
  // which makes it no default route. With the two addresses that leaves four messages; end() adds
  // none and shows up as done.
  b.route(3).route(4, true).route(5, false, 100).route(6, false, RT_TABLE_MAIN, 24).end();
  host::NetlinkBatch const batch = b.parsed();
  ASSERT_EQ(batch.messages.size(), 4U);
  auto const& a = std::get<AddrMessage>(batch.messages[0]);
  EXPECT_EQ(a.index, 3);
  EXPECT_EQ(a.scope, RT_SCOPE_UNIVERSE);
  // The address is held in network byte order, so reading it bytewise gives 10 first and 3 last on
  // any host.
  auto const* bytes = reinterpret_cast<unsigned char const*>(&a.addr);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[3], 3);
  EXPECT_TRUE(std::get<AddrMessage>(batch.messages[1]).deleted);
  EXPECT_EQ(std::get<RouteMessage>(batch.messages[2]).oif, 3);
  EXPECT_TRUE(std::get<RouteMessage>(batch.messages[3]).deleted);
  EXPECT_TRUE(batch.done);
}

TEST(NetlinkParser, dumpMarksAndErrorsAreReported) {
  NetlinkBuilder b;
  b.link({.index = 1, .name = "lo", .type = ARPHRD_LOOPBACK});
  // The header is changed in the builder's own buffer, so the next parsed() call sees the flag.
  auto* nlh = const_cast<nlmsghdr*>(reinterpret_cast<nlmsghdr const*>(b.data()));
  nlh->nlmsg_flags |= NLM_F_DUMP_INTR;
  EXPECT_TRUE(b.parsed().interrupted);

  // Aligned because it is read as an nlmsghdr. The message takes 36 of the 64 bytes: 16 for the
  // header and 20 for nlmsgerr.
  alignas(nlmsghdr) char buffer[64] = {};
  nlmsghdr* err = mnl_nlmsg_put_header(buffer);
  err->nlmsg_type = NLMSG_ERROR;
  static_cast<nlmsgerr*>(mnl_nlmsg_put_extra_header(err, sizeof(nlmsgerr)))->error = -EPERM;
  // The kernel sends errno values negated, and the parser hands the number on with its sign.
  EXPECT_EQ(host::parseNetlink(buffer, err->nlmsg_len).error, -EPERM);
}

TEST(NetlinkParser, cutOrCorruptBuffersAreCountedNeverRead) {
  NetlinkBuilder b;
  b.link({.index = 2, .name = "eth0", .kind = "veth"});
  // Every prefix of a valid message, and a message whose attribute claims more than it has.
  for (std::size_t n = 0; n < b.size(); ++n) {
    host::NetlinkBatch const batch = host::parseNetlink(b.data(), n);
    EXPECT_TRUE(batch.messages.empty()) << n;
    // An empty buffer is valid and holds nothing; a cut at any other point counts as one malformed
    // message and yields none, not even a partly filled one.
    EXPECT_EQ(batch.malformed, n == 0 ? 0 : 1) << n;
  }
  alignas(nlmsghdr) char copy[sizeof(b)];
  std::memcpy(copy, b.data(), b.size());
  // The first attribute follows the 16-byte netlink header and the 16-byte ifinfomsg, at offset
  // 32. Its new length, 65520, reaches far beyond the message.
  auto* attr = reinterpret_cast<nlattr*>(copy + NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ifinfomsg)));
  attr->nla_len = 0xfff0;
  EXPECT_EQ(host::parseNetlink(copy, b.size()).malformed, 1);
  // A message length near 2^32, which 32-bit alignment would round to 0: refused, not looped on.
  std::memcpy(copy, b.data(), b.size());
  // Rounding up to a multiple of 4 adds 3 first: 0xFFFFFFFD + 3 wraps to 0, and 0xFFFFFFFF + 3
  // wraps to 2, which is then cut to 0. A step of 0 would leave a loop on the same message.
  for (std::uint32_t const len : {0xFFFFFFFFu, 0xFFFFFFFDu}) {
    reinterpret_cast<nlmsghdr*>(copy)->nlmsg_len = len;
    EXPECT_EQ(host::parseNetlink(copy, b.size()).malformed, 1) << len;
  }
  // Random bytes: no crash, no out-of-bounds read (the sanitizer build watches).
  std::mt19937 random(11);
  // The fixed seed gives the same bytes on each run, so a failure can be repeated. The copy is not
  // restored between rounds: with about one byte in 16 replaced each time, the damage builds up.
  for (int round = 0; round < 2000; ++round) {
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (random() % 16 == 0) copy[i] = static_cast<char>(random());
    }
    host::parseNetlink(copy, b.size());
  }
}

TEST(InterfaceChooser, defaultIsHardwareEthernetAndBondOrTeamMastersPatternsChooseOthers) {
  struct Case {
    char const* patterns;
    LinkSpec link;
    bool hardware;
    bool chosen;
  };
  // The rows show how patterns combine. Naming a pattern replaces the default, so "v*" leaves out
  // even a hardware port; a list of only negated patterns keeps the default and takes away from
  // it, so "!enp2*" still chooses enp1s0. A kind such as vlan rules a link out of the default even
  // with a device.
  Case const cases[] = {
      {"", {.index = 2, .name = "enp1s0"}, true, true},
      {"", {.index = 2, .name = "enp1s0"}, false, false},  // no device: virtual
      {"", {.index = 3, .name = "v0", .kind = "veth"}, false, false},
      {"", {.index = 4, .name = "br0", .kind = "bridge"}, false, false},
      {"", {.index = 5, .name = "bond0", .kind = "bond"}, false, true},
      {"", {.index = 6, .name = "team0", .kind = "team"}, false, true},
      {"", {.index = 7, .name = "vlan9", .kind = "vlan"}, true, false},
      {"", {.index = 1, .name = "lo", .type = ARPHRD_LOOPBACK}, false, false},
      {"v*", {.index = 3, .name = "v0", .kind = "veth"}, false, true},
      {"v*", {.index = 2, .name = "enp1s0"}, true, false},
      {"v*,!v1", {.index = 3, .name = "v1", .kind = "veth"}, false, false},
      {"!enp2*", {.index = 2, .name = "enp1s0"}, true, true},
      {"!enp1*", {.index = 2, .name = "enp1s0"}, true, false},
      {"*", {.index = 1, .name = "lo", .type = ARPHRD_LOOPBACK}, false, false},
      {"eth[01]", {.index = 9, .name = "eth1", .kind = "veth"}, false, true},
      // What floods to other ports, or cannot be named, is never chosen, even when named.
      {"*", {.index = 4, .name = "br0", .kind = "bridge"}, false, false},
      {"br0", {.index = 4, .name = "br0", .kind = "bridge"}, false, false},
      {"*", {.index = 4, .name = "ovs0", .kind = "openvswitch"}, false, false},
      {"*", {.index = 4, .name = "hsr0", .kind = "hsr"}, false, false},
      {"*", {.index = 4, .name = "e\x01", .kind = "veth"}, false, false},
      {"", {.index = 2, .name = "e\x1b"}, true, false},
      {"*", {.index = 4, .name = "e\xff", .kind = "veth"}, false, true},
  };
  for (Case const& c : cases) {
    // The link is put together by hand, without a model, so hasDevice comes straight from the
    // table.
    host::KernelLink link{.index = c.link.index, .name = c.link.name, .type = c.link.type, .kind = c.link.kind,
                          .hasDevice = c.hardware};
    EXPECT_EQ(host::InterfaceChooser(c.patterns).chosen(link), c.chosen) << c.patterns << " " << c.link.name;
  }
  host::KernelLink const bridge{.index = 4, .name = "br0", .type = ARPHRD_ETHER, .kind = "bridge"};
  EXPECT_EQ(host::InterfaceChooser().leftOut(bridge), nullptr) << "the default does not take it: nothing to say";
  // A reason is given only when a pattern asks for the link and its kind forbids it. With
  // "b*,!br0" the patterns themselves exclude it, so there is nothing to explain.
  EXPECT_NE(host::InterfaceChooser("b*").leftOut(bridge), nullptr);
  EXPECT_EQ(host::InterfaceChooser("b*,!br0").leftOut(bridge), nullptr);
  // An empty item between commas and a "!" with no pattern behind it are refused when the chooser
  // is built.
  EXPECT_THROW(host::InterfaceChooser("eth*,,v0"), host::InputError);
  EXPECT_THROW(host::InterfaceChooser("!"), host::InputError);
}

TEST(HostName, aDottedNodeNameCarriesItsDomainOtherwiseTheKernelsDomainName) {
  // The split is at the first dot, giving sw1 and lab.example, and the domain in the name wins
  // over the second argument.
  EXPECT_EQ(host::HostName::of("sw1.lab.example", "other"), (host::HostName{"sw1", "lab.example"}));
  EXPECT_EQ(host::HostName::of("sw1", "lab.example"), (host::HostName{"sw1", "lab.example"}));
  // Linux reports "(none)" when no domain name is set; it must not be published as a domain.
  EXPECT_EQ(host::HostName::of("sw1", "(none)"), (host::HostName{"sw1", ""}));
  EXPECT_EQ(host::HostName::of("sw1", ""), (host::HostName{"sw1", ""}));
}

TEST(NetlinkParser, aBondMembersPermanentAddressComesFromIflaPermAddressElseItsBondsSlaveData) {
  NetlinkBuilder b;
  // Both sources are present with different values, so the check on the first message shows which
  // one wins.
  b.link({.index = 2, .name = "eth0", .master = 5, .mac = {2, 0, 0, 0, 0, 5}, .perm = {{0, 1, 2, 3, 4, 5}}, .bondPerm = {{9, 9, 9, 9, 9, 9}}});
  b.link({.index = 3, .name = "eth1", .master = 5, .mac = {2, 0, 0, 0, 0, 5}, .bondPerm = {{0, 1, 2, 3, 4, 6}}});
  b.link({.index = 4, .name = "v0", .kind = "veth", .mac = {2, 0, 0, 0, 0, 4}});
  host::NetlinkBatch const batch = b.parsed();
  ASSERT_EQ(batch.messages.size(), 3U);
  EXPECT_EQ(std::get<host::LinkMessage>(batch.messages[0]).permAddr, (host::MacBytes{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(std::get<host::LinkMessage>(batch.messages[1]).permAddr, (host::MacBytes{0, 1, 2, 3, 4, 6}));
  // The data about a bond's member must not be mistaken for the link's own kind: with kind "bond"
  // the chooser would take this port for a master.
  EXPECT_EQ(std::get<host::LinkMessage>(batch.messages[1]).kind, "");
  EXPECT_EQ(std::get<host::LinkMessage>(batch.messages[2]).permAddr, std::nullopt);
}

TEST(InterfaceName, announcedExactlyWhenTheStateDatabaseTakesItAndShownEscaped) {
  struct Case {
    std::string name;
    bool announced;
    std::string shown;
  };
  // Control characters, DEL and the space keep a name from being announced, while bytes that are
  // no valid UTF-8 do not. The shown form is a separate matter: control and invalid bytes become
  // \xNN and a backslash is doubled, so an escape cannot be confused with a name that contains
  // those very characters. In "\xc3(" only the stray lead byte is escaped.
  Case const cases[] = {
      {"eth0", true, "eth0"},
      {"abcdefghijklmno", true, "abcdefghijklmno"},
      {"rz\x01x", false, "rz\\x01x"},
      {"rz\x1b]0;x\x07", false, "rz\\x1b]0;x\\x07"},
      {"rz\x7f", false, "rz\\x7f"},
      {"rz\xff", true, "rz\\xff"},
      {"\xc3\xa9th0", true, "\xc3\xa9th0"},
      {"\xc3(", true, "\\xc3("},
      {"\xed\xa0\x80", true, "\\xed\\xa0\\x80"},  // a surrogate is no UTF-8
      {"a\\b", true, "a\\\\b"},
      {"a b", false, "a b"},
  };
  for (Case const& c : cases) {
    // The escaped form keeps control characters out of the test's output.
    SCOPED_TRACE(host::escapedName(c.name));
    EXPECT_EQ(host::announceableName(c.name), c.announced);
    EXPECT_EQ(host::escapedName(c.name), c.shown);
    // The state database takes a name exactly when it is announced.
    host::StateDatabase db;
    Json patch;
    // The name is used both as a key and as a value, as in the translator's own patches.
    patch["interface/status/all"]["intfStatus"][c.name] = {{"deviceName", c.name}};
    bool taken = true;
    try {
      // Only InputError counts as a refusal; any other exception leaves the loop and fails the
      // test.
      host::StatePatcher().doPatch(db, patch);
    } catch (host::InputError const&) {
      taken = false;
    }
    EXPECT_EQ(taken, c.announced);
  }
}
