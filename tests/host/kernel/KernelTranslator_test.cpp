/*
 * Builds netlink messages, applies them to a model of the kernel's links and compares the
 * resulting state patches and the daemon's text lines with exact expected values. One batch
 * travels through the fixture in a fixed order: the model records what changed in a dirty set, the
 * translator turns that set into patches, and the feedback reports from the same set. Model,
 * translator, feedback and line stream live as long as one test, so each later batch shows only
 * what differs from the state left by those before it. Reordering or dropping a batch therefore
 * changes what the following ones must yield.
 */
#include "host/kernel/KernelTranslator.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "NetlinkBuilder.h"
#include "host/kernel/KernelFeedback.h"

using host::Json;

namespace {

class KernelTranslatorTest : public testing::Test {
 protected:
  /// The patches for one batch of messages, as the kernel would send them in one read.
  std::vector<Json> feed(NetlinkBuilder const& b) {
    // A fresh set per batch limits patches and report to this read's changes. The whole batch is
    // applied before patches are asked for, so a delete and a new link in one read are translated
    // together.
    host::KernelDirty dirty;
    for (host::NetlinkMessage const& m : b.parsed().messages) model.doApply(m, dirty);
    auto patches = translator.patchesFor(dirty);
    // Lines pile up in one stream over the test, so an exact comparison of lines.str() includes
    // the text of earlier batches, while the find() checks look for one line among them.
    feedback.doReport(dirty);
    return patches;
  }
  // For batches that must yield a single patch. A wrong count is recorded as a failure without
  // stopping the test, and an empty result gives a null Json because back() on an empty vector is
  // undefined.
  Json one(NetlinkBuilder const& b) {
    auto patches = feed(b);
    EXPECT_EQ(patches.size(), 1U);
    return patches.empty() ? Json() : patches.back();
  }

  std::set<std::string> hardware{"eth0", "eth1", "eth2"};
  // The lambda looks the name up in the set at the time of the call; a name outside the set, such
  // as bond0 or t0, counts as having no device.
  host::KernelModel model{[this](std::string const& n) { return hardware.count(n) > 0; }};
  host::KernelTranslator translator{model, host::InterfaceChooser()};
  std::ostringstream lines;
  // Members are initialised in declaration order, so this one has to stay below the model, the
  // translator and the stream that it is built from.
  host::KernelFeedback feedback{model, translator.chooser(), lines};
};

// The double braces make an object with one key; a single pair would make an array of two strings.
Json const device(std::string const& name) { return {{"deviceName", name}}; }

// In a JSON pointer "~1" stands for a slash inside a key, so this is the one key
// "interface/status/eth/phy/all" and not five nested ones.
constexpr char phyPath[] = "interface~1status~1eth~1phy~1all";
constexpr char lagPath[] = "interface~1status~1eth~1lag";

/// An entry of one patch; "absent" when the patch leaves it as it was.
Json entry(Json const& patch, char const* path, char const* name) {
  // A null Json, as one() returns for no patch, is no object, and value() would throw on it.
  if (!patch.is_object()) return "absent";
  // An entry that is present but null comes back as null, meaning removal, and stays distinct from
  // "absent", meaning untouched. The fallback also covers a patch that lacks the whole section.
  return patch.value(host::JsonPointer(std::string("/") + path + "/intfStatus/" + name), Json("absent"));
}

}  // namespace

TEST_F(KernelTranslatorTest, aHardwarePortIsPublishedWithItsDeviceAndOnlyChangesFollow) {
  NetlinkBuilder start;
  start.link({.index = 1, .name = "lo", .type = ARPHRD_LOOPBACK}).link({.index = 2, .name = "eth0", .mac = {2, 0, 0, 0, 0, 2}});
  start.link({.index = 3, .name = "v0", .kind = "veth"});
  // The whole patch is compared, so any trace of lo, a loopback, or v0, a veth that the default
  // does not choose, would fail here.
  Json const first = one(start);
  EXPECT_EQ(first, Json::parse(R"({
    "interface/status/eth/phy/all": {"intfStatus": {"eth0": {"addr": "02:00:00:00:00:02", "linkStatus": 2, "forwardingModel": 4}}},
    "interface/status/all": {"intfStatus": {"eth0": {"deviceName": "eth0"}}},
    "interface/status/local": {"intfStatus": {"eth0": {"deviceName": "eth0"}}},
    "l2discovery/cdp/config": {"intfNames": {"eth0": true}}})"));
  EXPECT_EQ(lines.str(), "cdpd: eth0: sending\n");

  NetlinkBuilder down;
  // A link message restates the link's full state: the address is repeated so that only the
  // carrier changes, taking linkStatus from 2 to 1. The other three sections drop out because the
  // set of names is the same.
  down.link({.index = 2, .name = "eth0", .up = false, .mac = {2, 0, 0, 0, 0, 2}});
  EXPECT_EQ(one(down), Json::parse(R"({"interface/status/eth/phy/all": {"intfStatus": {"eth0": {"addr": "02:00:00:00:00:02", "linkStatus": 1, "forwardingModel": 4}}}})"))
      << "the changed entry alone, whole";
  EXPECT_EQ(lines.str(), "cdpd: eth0: sending\ncdpd: eth0: not sending: no carrier\n");
  EXPECT_TRUE(feed(down).empty()) << "the same state again changes nothing";

  NetlinkBuilder mac;
  // The link is still down here, so an address change alone must publish the entry again, with
  // linkStatus staying 1.
  mac.link({.index = 2, .name = "eth0", .up = false, .mac = {2, 0, 0, 0, 0, 9}});
  EXPECT_EQ(one(mac)["interface/status/eth/phy/all"]["intfStatus"]["eth0"], Json::parse(R"({"addr": "02:00:00:00:00:09", "linkStatus": 1, "forwardingModel": 4})"));
}

TEST_F(KernelTranslatorTest, renameDeleteAndRecreateUnderTheSameName) {
  NetlinkBuilder start;
  start.link({.index = 2, .name = "eth0"}).link({.index = 4, .name = "eth1"});
  feed(start);

  NetlinkBuilder rename;
  // The index identifies the link: index 2 arrives with another name, so the old name is set to
  // null and the new one added. Both fit in one patch because their keys differ.
  rename.link({.index = 2, .name = "eth2"});
  Json const renamed = one(rename);
  EXPECT_EQ(renamed["interface/status/all"]["intfStatus"], Json::parse(R"({"eth0": null, "eth2": {"deviceName": "eth2"}})"));
  EXPECT_EQ(renamed["l2discovery/cdp/config"]["intfNames"], Json::parse(R"({"eth0": null, "eth2": true})"));
  EXPECT_EQ(renamed["interface/status/eth/phy/all"]["intfStatus"]["eth0"], nullptr);
  EXPECT_NE(lines.str().find("cdpd: eth0: not sending: renamed to eth2\n"), std::string::npos) << lines.str();

  // One read holding the delete and the new device: the removal goes first, on its own.
  NetlinkBuilder recreate;
  recreate.link({.index = 4, .name = "eth1"}, true).link({.index = 9, .name = "eth1"});
  // Within one JSON object the key eth1 can hold either null or the new entry, not both, so
  // removal and addition need two patches in this order.
  auto const patches = feed(recreate);
  ASSERT_EQ(patches.size(), 2U);
  EXPECT_EQ(patches[0]["interface/status/all"]["intfStatus"]["eth1"], nullptr);
  EXPECT_EQ(patches[0]["interface/status/eth/phy/all"]["intfStatus"]["eth1"], nullptr);
  EXPECT_EQ(patches[1]["interface/status/all"]["intfStatus"]["eth1"], device("eth1"));
  EXPECT_TRUE(patches[1]["interface/status/eth/phy/all"]["intfStatus"]["eth1"].is_object());

  NetlinkBuilder gone;
  // The name now belongs to index 9; index 4 went with the batch before.
  gone.link({.index = 9, .name = "eth1"}, true);
  EXPECT_EQ(one(gone)["interface/status/local"]["intfStatus"]["eth1"], nullptr);
  EXPECT_NE(lines.str().find("cdpd: eth1: not sending: device removed\n"), std::string::npos) << lines.str();
}

TEST_F(KernelTranslatorTest, bondAndTeamMastersBecomePortChannelsWhoseMembersSendThroughThem) {
  NetlinkBuilder start;
  start.link({.index = 5, .name = "bond0", .kind = "bond"});
  start.link({.index = 2, .name = "eth0", .master = 5}).link({.index = 3, .name = "eth1", .master = 5});
  // t0 is a veth without a device, so it is published only on account of its chosen master team0.
  start.link({.index = 6, .name = "team0", .kind = "team"}).link({.index = 7, .name = "t0", .kind = "veth", .master = 6});
  start.link({.index = 9, .name = "br0", .kind = "bridge"}).link({.index = 4, .name = "eth2", .master = 9});
  Json const first = one(start);
  EXPECT_EQ(first["interface/status/eth/phy/all"]["intfStatus"]["eth2"]["forwardingModel"], 4)
      << "a Linux bridge port sends itself";
  EXPECT_FALSE(first["interface/status/all"]["intfStatus"].contains("br0"));
  // Masters list their members by name. The bridge has no entry here although eth2 names it as
  // master, since only bond and team masters become port-channels.
  EXPECT_EQ(first["interface/status/eth/lag"]["intfStatus"], Json::parse(R"({
    "bond0": {"forwardingModel": 4, "member": ["eth0", "eth1"]},
    "team0": {"forwardingModel": 4, "member": ["t0"]}})"));
  auto const& phy = first["interface/status/eth/phy/all"]["intfStatus"];
  for (char const* member : {"eth0", "eth1", "t0"}) EXPECT_EQ(phy[member]["forwardingModel"], 2) << member;
  // Parsing both sides again as plain nlohmann::json, which keeps its keys sorted, makes the
  // comparison independent of the order of keys.
  EXPECT_EQ(nlohmann::json::parse(first["l2discovery/cdp/config"].dump()), nlohmann::json::parse(R"({
    "intfNames": {"eth0": true, "eth1": true, "eth2": true}, "lagNames": {"bond0": true, "team0": true}})"))
      << "t0, a veth, is published as a member but not chosen itself";
  EXPECT_NE(lines.str().find("cdpd: bond0: sending on members eth0, eth1\n"), std::string::npos) << lines.str();
  EXPECT_NE(lines.str().find("cdpd: eth0: sending for port-channel bond0\n"), std::string::npos);

  NetlinkBuilder leave;
  // A link message without a master takes the port out of its bond: eth1 goes from forwarding
  // model 2 back to 4, and bond0's entry is sent again with the remaining member.
  leave.link({.index = 3, .name = "eth1"});
  Json const left = one(leave);
  EXPECT_EQ(left["interface/status/eth/lag"]["intfStatus"]["bond0"], Json::parse(R"({"forwardingModel": 4, "member": ["eth0"]})"));
  EXPECT_EQ(left["interface/status/eth/phy/all"]["intfStatus"]["eth1"],
            Json::parse(R"({"addr": "02:00:00:00:00:00", "linkStatus": 2, "forwardingModel": 4})"));

  NetlinkBuilder teamGone;
  // t0 leaves and its former master is deleted in the same read; both removals are expected in one
  // patch.
  teamGone.link({.index = 7, .name = "t0", .kind = "veth"}).link({.index = 6, .name = "team0", .kind = "team"}, true);
  Json const gone = one(teamGone);
  EXPECT_EQ(gone["interface/status/eth/lag"]["intfStatus"]["team0"], nullptr);
  EXPECT_EQ(gone["interface/status/eth/phy/all"]["intfStatus"]["t0"], nullptr) << "no longer a member of a chosen master";
  EXPECT_EQ(gone["l2discovery/cdp/config"]["lagNames"]["team0"], nullptr);
}

// The members' entities hang on their master being a chosen bond: a master that changes kind
// or type in place changes them as a fresh read would.
TEST_F(KernelTranslatorTest, aMasterThatChangesKindOrTypeInPlaceRepublishesItsMembers) {
  NetlinkBuilder start;
  start.link({.index = 5, .name = "bond0", .kind = "bond"});
  // Only eth0 has a permanent address. As a bond member it is published with that one, while t0,
  // having none, is published with its current address.
  start.link({.index = 2, .name = "eth0", .master = 5, .perm = host::MacBytes{0, 1, 2, 3, 4, 5}});
  start.link({.index = 7, .name = "t0", .kind = "veth", .master = 5});
  feed(start);

  // The batch speaks of index 5 alone. The members' entries must still change, so the translator
  // has to reach them through their master; eth0 and t0 send no message of their own.
  NetlinkBuilder plain;
  plain.link({.index = 5, .name = "bond0"});
  Json const unbonded = one(plain);
  EXPECT_EQ(entry(unbonded, phyPath, "eth0"), Json::parse(R"({"addr": "02:00:00:00:00:00", "linkStatus": 2, "forwardingModel": 4})"))
      << "a port of its own sends from its current address";
  EXPECT_EQ(entry(unbonded, phyPath, "t0"), nullptr) << "a veth is published only as a member of a chosen master";
  EXPECT_EQ(entry(unbonded, lagPath, "bond0"), nullptr);

  NetlinkBuilder bond;
  bond.link({.index = 5, .name = "bond0", .kind = "bond"});
  Json const rebonded = one(bond);
  EXPECT_EQ(entry(rebonded, phyPath, "eth0"), Json::parse(R"({"addr": "00:01:02:03:04:05", "linkStatus": 2, "forwardingModel": 2})"));
  EXPECT_EQ(entry(rebonded, phyPath, "t0"), Json::parse(R"({"addr": "02:00:00:00:00:00", "linkStatus": 2, "forwardingModel": 2})"));

  // The kind is still bond, so eth0 keeps forwarding model 2 and its entry is untouched. The type
  // is no longer Ethernet, so the master is not chosen and t0 loses its reason to be published.
  NetlinkBuilder notEthernet;
  notEthernet.link({.index = 5, .name = "bond0", .kind = "bond", .type = ARPHRD_NONE});
  Json const unchosen = one(notEthernet);
  EXPECT_EQ(entry(unchosen, phyPath, "t0"), nullptr) << "its master is no longer chosen";
  EXPECT_EQ(entry(unchosen, phyPath, "eth0"), "absent") << "still a member, and chosen itself";
  EXPECT_EQ(entry(unchosen, lagPath, "bond0"), nullptr);
}

TEST_F(KernelTranslatorTest, aMasterMadeAgainUnderItsIndexTakesOnlyTheMembersThatJoinIt) {
  NetlinkBuilder start;
  start.link({.index = 5, .name = "bond0", .kind = "bond"});
  start.link({.index = 2, .name = "eth0", .master = 5}).link({.index = 7, .name = "t0", .kind = "veth", .master = 5});
  feed(start);

  NetlinkBuilder again;
  again.link({.index = 5, .name = "bond0", .kind = "bond"}, true).link({.index = 5, .name = "bond0", .kind = "bond"});
  // The name is removed and added in one read, which can take more than one patch; the last holds
  // the state after the new bond appeared.
  Json const remade = feed(again).back();
  // Deleting the old bond released eth0 and t0, even though the new one has the same index and
  // name. A bond without members is published with an empty list.
  EXPECT_EQ(entry(remade, lagPath, "bond0"), Json::parse(R"({"forwardingModel": 4, "member": []})"));
  EXPECT_EQ(entry(remade, phyPath, "eth0"), Json::parse(R"({"addr": "02:00:00:00:00:00", "linkStatus": 2, "forwardingModel": 4})"))
      << "released, on its own";
  EXPECT_EQ(entry(remade, phyPath, "t0"), nullptr);

  NetlinkBuilder join;
  // Membership returns only with a message from the member itself: t0 joins, while eth0, which
  // sent none, stays out of the list.
  join.link({.index = 7, .name = "t0", .kind = "veth", .master = 5});
  Json const joined = one(join);
  EXPECT_EQ(entry(joined, lagPath, "bond0"), Json::parse(R"({"forwardingModel": 4, "member": ["t0"]})"));
  EXPECT_EQ(entry(joined, phyPath, "t0"), Json::parse(R"({"addr": "02:00:00:00:00:00", "linkStatus": 2, "forwardingModel": 2})"));
}

TEST_F(KernelTranslatorTest, aMemberOfAnUnchosenMasterSaysWhyItDoesNotSend) {
  // A second translator and feedback share the fixture's model but choose by pattern, so bond0 is
  // left out and eth0 taken. feed() is tied to the fixture's own pair, hence the loop written out
  // below.
  host::KernelTranslator only{model, host::InterfaceChooser("eth*")};
  host::KernelFeedback says{model, only.chooser(), lines};
  NetlinkBuilder start;
  start.link({.index = 5, .name = "bond0", .kind = "bond"}).link({.index = 2, .name = "eth0", .master = 5});
  host::KernelDirty dirty;
  for (auto const& m : start.parsed().messages) model.doApply(m, dirty);
  // at(0) throws when there is no patch, which fails the test instead of reading past the end.
  Json const patch = only.patchesFor(dirty).at(0);
  EXPECT_EQ(patch["interface/status/eth/phy/all"]["intfStatus"]["eth0"]["forwardingModel"], 2);
  EXPECT_FALSE(patch.contains("interface/status/eth/lag"));
  says.doReport(dirty);
  EXPECT_EQ(lines.str(), "cdpd: eth0: not sending: forwarding model 2 as a member of bond0, which is not chosen\n");
}

TEST_F(KernelTranslatorTest, theManagementAddressFollowsTheDefaultRouteThenTheFirstGlobalAddress) {
  NetlinkBuilder start;
  start.link({.index = 1, .name = "lo", .type = ARPHRD_LOOPBACK}).addr(1, "127.0.0.1", false, RT_SCOPE_HOST);
  start.link({.index = 2, .name = "eth0"}).link({.index = 3, .name = "eth1"});
  start.addr(3, "192.0.2.3");
  // lo has the lowest index, but its address has host scope and is passed over; eth0 has no
  // address yet, so eth1's is published.
  EXPECT_EQ(one(start)["ip/status"], Json::parse(R"({"ipIntfStatus": {"Management1": "192.0.2.3"}})"));

  NetlinkBuilder route;
  route.addr(2, "10.0.0.2").route(3);
  EXPECT_TRUE(feed(route).empty()) << "the default route's interface wins over a lower index";
  EXPECT_EQ(translator.managementLink()->name, "eth1");

  NetlinkBuilder unroute;
  unroute.route(3, true);
  EXPECT_EQ(one(unroute)["ip/status"], Json::parse(R"({"ipIntfStatus": {"Management1": "10.0.0.2"}})"))
      << "without a route, the first interface with a global address";

  NetlinkBuilder less;
  less.addr(2, "10.0.0.2", true);
  EXPECT_EQ(one(less)["ip/status"], Json::parse(R"({"ipIntfStatus": {"Management1": "192.0.2.3"}})"));
  NetlinkBuilder none;
  // With the last address gone the entry is set to null, so the old address does not linger in the
  // state.
  none.addr(3, "192.0.2.3", true);
  EXPECT_EQ(one(none)["ip/status"], Json::parse(R"({"ipIntfStatus": {"Management1": null}})"));
}
