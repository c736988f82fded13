/*
 * Applies whole states and patches to a state database and checks both the entities an agent would
 * read and the notifications they send. A test usually applies a first state, keeps pointers to
 * some entities, sets reactors on them and applies a second state. Comparing the pointers shows
 * whether an entity was changed in place or replaced, and the shared log shows which attributes
 * were notified and in what order. Reactors are set after the first state, so the log holds the
 * later changes alone.
 */
#include "host/state/StateDatabase.h"

#include <gtest/gtest.h>

#include "InputErrorOf.h"
#include "config/StatePaths.h"
#include "host/state/CanonicalState.h"

using host::Json;
using Strand::IntfId;
using Log = std::vector<std::string>;

namespace {

// Brings a shortened text to the canonical form that doReplace() is given here. The error function
// drops the pointer, which is enough for texts that are meant to be accepted.
Json canonicalOf(char const* text) {
  return host::canonicalState(Json::parse(text), [](host::JsonPointer const&, std::string_view what) {
    return host::InputError(std::string(what));
  });
}

/// Records which key of a directory was notified.
template <class Dir>
struct DirWatch : Dir::NotifieeConst {
  // The tag tells entries of a directory from those of other reactors writing to the same log.
  DirWatch(std::string tag, Log* log) : tag(std::move(tag)), log(log) {}
  void onIntfStatus(IntfId id) override { log->push_back(tag + " " + id.stringValue()); }
  // The form without a key is logged too, so a notification for the whole collection would show up
  // as an extra entry and fail the comparison.
  void onIntfStatus() override { log->push_back(tag + " all"); }
  std::string tag;
  Log* log;
};

// Watches one interface status, so a change inside it can be told from a change of its directory
// entry, which DirWatch records.
struct PhyWatch : Interface::EthPhyIntfStatus::NotifieeConst {
  explicit PhyWatch(Log* log) : log(log) {}
  void onLinkStatus() override { log->push_back("linkStatus"); }
  void onAddr() override { log->push_back("addr"); }
  void onForwardingModel() override { log->push_back("forwardingModel"); }
  Log* log;
};

struct LagWatch : Interface::EthLagIntfStatus::NotifieeConst {
  explicit LagWatch(Log* log) : log(log) {}
  // The key is logged, not whether the member came, went or got another status; the tests read
  // that from the port-channel itself.
  void onMember(IntfId id) override { log->push_back("member " + id.stringValue()); }
  void onMember() override { log->push_back("member all"); }
  void onForwardingModel() override { log->push_back("forwardingModel"); }
  Log* log;
};

// Interface and port-channel names are logged under different words, as both collections are keyed
// by an IntfId.
struct ConfigWatch : Cdp::CdpConfig::NotifieeConst {
  explicit ConfigWatch(Log* log) : log(log) {}
  void onIntfNames(IntfId id) override { log->push_back("intfNames " + id.stringValue()); }
  void onLagNames(IntfId id) override { log->push_back("lagNames " + id.stringValue()); }
  void onIntfNames() override { log->push_back("intfNames all"); }
  void onLagNames() override { log->push_back("lagNames all"); }
  Log* log;
};

class StateDatabaseTest : public testing::Test {
 protected:
  // Gives the number of changes made, so a test can tell a state that changed nothing from one
  // that did.
  std::size_t apply(char const* text) { return db.doReplace(canonicalOf(text)); }

  template <class T>
  Orba::Ptr<T> entity(std::string const& path) const {
    // The path is the one the entity is mounted at, which can differ from the key in the state:
    // "sys/net/status" is found at "cell/0/sys/net/status".
    return Orba::dynamicCast<T>(db.entityManager()->getEntity(path));
  }
  auto phyDir() const { return entity<Interface::AllEthPhyIntfStatusDir>("interface/status/eth/phy/all"); }
  auto lagDir() const { return entity<Interface::EthLagIntfStatusDir>("interface/status/eth/lag"); }
  auto allDir() const { return entity<Interface::AllIntfStatusDir>("interface/status/all"); }
  auto mib() const { return entity<EntityMib::Status>("hardware/entmib"); }

  /// Points a switched-on reactor at `entity`; it lives as long as the test.
  template <class Watch, class E, class... Args>
  void watch(E const& entity, Args&&... args) {
    // The reactor gets its notifier first and is switched on after that.
    Orba::Ptr<Watch> w(new Watch(std::forward<Args>(args)...));
    w->notifierIs(entity);
    w->hasNotificationActiveIs(true);
    watches.push_back(w);
  }

  host::StateDatabase db;
  // Holds the reactors for the length of the test. Declared after db, so it is destroyed before
  // it.
  std::vector<Orba::Ptr<Orba::NotifieeBase>> watches;
  Log log;
};

TEST_F(StateDatabaseTest, everyPathHoldsAnEntityFromTheStart) {
  for (StatePaths::StatePath const* p : StatePaths::all) {
    auto const entity = db.entityManager()->getEntity(p->mountPath());
    ASSERT_TRUE(entity) << p->path;
    // The type is compared by name, since an entity of the wrong type at a path would still pass
    // the check that there is one.
    EXPECT_EQ(entity->fwkType().name(), p->typeName);
  }
  EXPECT_EQ(db.entityManager()->entities().size(), 9U);
  EXPECT_EQ(db.state(), host::emptyCanonicalState());
}

TEST_F(StateDatabaseTest, aChangedValueIsSetInPlaceOnTheSameEntity) {
  apply(R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": "up", "forwardingModel": 4}}}})");
  // Kept to show later that the same object was changed, so an agent holding it sees the new
  // values.
  auto const before = phyDir()->intfStatus(IntfId("Ethernet1"));
  watch<DirWatch<Interface::AllEthPhyIntfStatusDir>>(phyDir(), "dir", &log);
  watch<PhyWatch>(before, &log);
  // Two changes: the link status, and the address that was not given before. The forwarding model
  // is given again with the same value and does not count.
  EXPECT_EQ(apply(R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": "down",
                       "forwardingModel": 4, "addr": "02:00:00:00:00:01"}}}})"), 2U);
  EXPECT_EQ(phyDir()->intfStatus(IntfId("Ethernet1")), before);
  EXPECT_EQ(before->linkStatus(), Interface::linkDown);
  EXPECT_EQ(before->addr().stringValue(), "02:00:00:00:00:01");
  // The address is notified first although the text gives the link status first. The directory
  // reactor stays silent, since its entry is still the same object.
  EXPECT_EQ(log, (Log{"addr", "linkStatus"}));
  log.clear();
  // Here 1 stands for down, "bridged" for 4, and the MAC address has dashes for colons. The
  // canonical form evens these out before the states are compared, so there is no change to apply.
  EXPECT_EQ(apply(R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": 1,
                       "forwardingModel": "bridged", "addr": "02-00-00-00-00-01"}}}})"), 0U)
      << "the same state, spelled otherwise";
  EXPECT_TRUE(log.empty());
}

TEST_F(StateDatabaseTest, anInterfaceStatusIsReplacedWhenItsDeviceChanges) {
  apply(R"({"interface/status/all": {"intfStatus": {"Ethernet1": {"deviceName": "veth0"}, "Ethernet2": {}}}})");
  auto const before = allDir()->intfStatus(IntfId("Ethernet1"));
  watch<DirWatch<Interface::AllIntfStatusDir>>(allDir(), "all", &log);
  apply(R"({"interface/status/all": {"intfStatus": {"Ethernet1": {"deviceName": "veth1"}, "Ethernet2": {}}}})");
  auto const after = allDir()->intfStatus(IntfId("Ethernet1"));
  // A new device name gives a new object, so a pointer kept from before no longer leads to the
  // current status.
  EXPECT_NE(after, before);
  EXPECT_EQ(after->deviceName(), "veth1");
  // The replacement is one notification for the key, not a removal and an addition. Ethernet2 is
  // the same in both states and is not notified.
  EXPECT_EQ(log, (Log{"all Ethernet1"}));
}

TEST_F(StateDatabaseTest, portChannelMembersChangeOneByOne) {
  apply(R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet2": {}, "Ethernet3": {}, "Ethernet4": {}}},
            "interface/status/eth/lag": {"intfStatus": {"Port-Channel1": {"member": ["Ethernet2", "Ethernet3"]}}}})");
  auto const lag = lagDir()->intfStatus(IntfId("Port-Channel1"));
  watch<LagWatch>(lag, &log);
  watch<DirWatch<Interface::EthLagIntfStatusDir>>(lagDir(), "lag", &log);
  // The members go from 2 and 3 to 4 and 3. Ethernet3 changes its place in the list but not its
  // membership, so it must not be notified.
  apply(R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet2": {}, "Ethernet3": {}, "Ethernet4": {}}},
            "interface/status/eth/lag": {"intfStatus": {"Port-Channel1": {"member": ["Ethernet4", "Ethernet3"],
                                                                           "forwardingModel": 4}}}})");
  EXPECT_EQ(lagDir()->intfStatus(IntfId("Port-Channel1")), lag);
  // Ethernet2 is the member that went and Ethernet4 the one that came. There is no "lag" entry, as
  // the port-channel itself was kept.
  EXPECT_EQ(log, (Log{"forwardingModel", "member Ethernet2", "member Ethernet4"}));
  EXPECT_FALSE(lag->memberHas(IntfId("Ethernet2")));
  // The port-channel refers to the very object in the Ethernet directory, not to a copy.
  EXPECT_EQ(lag->member(IntfId("Ethernet4")), phyDir()->intfStatus(IntfId("Ethernet4")));
  EXPECT_EQ(lag->members(), 2U);
}

TEST_F(StateDatabaseTest, aMemberFollowsItsEthernetStatusAsItComesAndGoes) {
  // Both states list Ethernet2 as a member; they differ in whether it has a status of its own.
  char const* const without = R"({"interface/status/eth/lag": {"intfStatus": {"Po1": {"member": ["Ethernet2"]}}}})";
  char const* const with = R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet2": {}}},
                               "interface/status/eth/lag": {"intfStatus": {"Po1": {"member": ["Ethernet2"]}}}})";
  IntfId const e2("Ethernet2");
  apply(without);
  auto const lag = lagDir()->intfStatus(IntfId("Po1"));
  // Membership and status are separate: a listed member without a status is present with a null
  // pointer, so a caller must check both.
  EXPECT_TRUE(lag->memberHas(e2));
  EXPECT_FALSE(lag->member(e2)) << "no status yet";
  watch<LagWatch>(lag, &log);
  apply(with);
  auto const first = phyDir()->intfStatus(e2);
  EXPECT_EQ(lag->member(e2), first);
  apply(without);
  EXPECT_TRUE(lag->memberHas(e2));
  EXPECT_FALSE(lag->member(e2));
  apply(with);
  // The test still holds the old object, so a port-channel not updated would go on pointing at a
  // status that has left the directory.
  EXPECT_NE(phyDir()->intfStatus(e2), first) << "a status that went is made anew";
  EXPECT_EQ(lag->member(e2), phyDir()->intfStatus(e2));
  // One notification each for the status that came, went and came again, although the member list
  // was the same throughout.
  EXPECT_EQ(log, (Log{"member Ethernet2", "member Ethernet2", "member Ethernet2"}));
}

// A member listed by two port-channels reaches both; one that stopped listing it, or went,
// is not touched again.
TEST_F(StateDatabaseTest, aMemberOfTwoPortChannelsReachesOnlyThoseThatListIt) {
  IntfId const e2("Ethernet2");
  // Joins the parts into one state. The comma is written when both port-channels are given, so
  // either may be left out as an empty text.
  auto const state = [](char const* phy, char const* po1, char const* po2) {
    return std::string(R"({"interface/status/eth/phy/all": {"intfStatus": )") + phy +
           R"(}, "interface/status/eth/lag": {"intfStatus": {)" + po1 + (*po1 && *po2 ? ", " : "") + po2 + "}}}";
  };
  char const* const both1 = R"("Po1": {"member": ["Ethernet2"]})";
  char const* const both2 = R"("Po2": {"member": ["Ethernet2", "Ethernet3"]})";
  apply(state(R"({"Ethernet2": {}})", both1, both2).c_str());
  auto const po1 = lagDir()->intfStatus(IntfId("Po1"));
  auto const po2 = lagDir()->intfStatus(IntfId("Po2"));
  EXPECT_EQ(po1->member(e2), phyDir()->intfStatus(e2));
  EXPECT_EQ(po2->member(e2), phyDir()->intfStatus(e2));

  // Two things happen in one step: the status of Ethernet2 goes, and Po2 stops listing it. Po1
  // must keep the member with no status, while Po2 must lose it.
  apply(state("{}", both1, R"("Po2": {"member": ["Ethernet3"]})").c_str());
  EXPECT_TRUE(po1->memberHas(e2));
  EXPECT_FALSE(po1->member(e2)) << "its status went";
  EXPECT_FALSE(po2->memberHas(e2));

  // The status that returns is handed to the port-channels that list it now, which is Po1 alone.
  apply(state(R"({"Ethernet2": {}})", both1, R"("Po2": {"member": ["Ethernet3"]})").c_str());
  EXPECT_EQ(po1->member(e2), phyDir()->intfStatus(e2));
  EXPECT_FALSE(po2->memberHas(e2)) << "not listed again by a status that came back";

  // Po1 goes while Ethernet2 has no status, so the status that returns next must not be handed to
  // a port-channel that is gone.
  apply(state("{}", "", R"("Po2": {"member": ["Ethernet3"]})").c_str());
  apply(state(R"({"Ethernet2": {}})", "", R"("Po2": {"member": ["Ethernet3", "Ethernet2"]})").c_str());
  EXPECT_FALSE(lagDir()->intfStatus(IntfId("Po1")));
  // The pointer from the start is still good for Po2, which was changed in place through all these
  // steps.
  EXPECT_EQ(po2->member(e2), phyDir()->intfStatus(e2)) << "listed again, and found";
}

TEST_F(StateDatabaseTest, cdpConfigEntriesComeChangeAndGoPerKey) {
  auto const config = entity<Cdp::CdpConfig>("l2discovery/cdp/config");
  watch<ConfigWatch>(config, &log);
  apply(R"({"l2discovery/cdp/config": {"intfNames": {"Ethernet1": true}, "lagNames": {"Po1": true}}})");
  // Ethernet1 changes its value, Ethernet2 is new and Po1 stays the same, so this state adds two
  // entries to the log.
  apply(R"({"l2discovery/cdp/config": {"intfNames": {"Ethernet1": false, "Ethernet2": true}, "lagNames": {"Po1": true}}})");
  // An entry that is false is still an entry: a key can be present with CDP off, which differs
  // from a key that is absent.
  EXPECT_TRUE(config->intfNamesHas(IntfId("Ethernet1")));
  EXPECT_FALSE(config->intfNames(IntfId("Ethernet1")));
  apply("{}");
  EXPECT_EQ(config->intfNamess() + config->lagNamess(), 0U);
  // Two additions, then one change and one addition, then three removals. A removal is notified
  // under its key like a change, so a reactor has to look whether the key is still there.
  EXPECT_EQ(log, (Log{"intfNames Ethernet1", "lagNames Po1", "intfNames Ethernet1", "intfNames Ethernet2",
                      "intfNames Ethernet1", "intfNames Ethernet2", "lagNames Po1"}));
}

TEST_F(StateDatabaseTest, identityEntitiesChangeInPlace) {
  apply(R"({"bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55"},
            "sys/net/status": {"hostname": "sw1", "domainName": "lab"},
            "ip/status": {"ipIntfStatus": {"Management1": "10.0.0.1", "Management2": "10.0.0.2"}},
            "hardware/entmib": {"fixedSystem": {"softwareRev": "1.0-7"}}})");
  auto const net = entity<System::NetStatus>("cell/0/sys/net/status");
  auto const ip = entity<Ip::Status>("ip/status");
  // The pointers are taken before the second state, to be compared with what the paths give after
  // it.
  auto const card = mib()->fixedSystem();
  auto const management2 = ip->ipIntfStatus(IntfId("Management2"));
  EXPECT_EQ(net->hostname(), "sw1");
  EXPECT_EQ(card->softwareRev(), "1.0-7");
  apply(R"({"bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55"},
            "sys/net/status": {"hostname": "sw2", "domainName": "lab"},
            "ip/status": {"ipIntfStatus": {"Management1": "10.0.0.9", "Management2": "10.0.0.2"}},
            "hardware/entmib": {"fixedSystem": {"softwareRev": "2.0"}}})");
  EXPECT_EQ(entity<System::NetStatus>("cell/0/sys/net/status"), net);
  EXPECT_EQ(net->hostname(), "sw2");
  EXPECT_EQ(mib()->fixedSystem(), card);
  EXPECT_EQ(card->softwareRev(), "2.0");
  // For the changed address the new value is what is checked; whether its object was kept is left
  // open.
  EXPECT_EQ(ip->ipIntfStatus(IntfId("Management1"))->addr().stringValue(), "10.0.0.9");
  EXPECT_EQ(ip->ipIntfStatus(IntfId("Management2")), management2) << "an unchanged address stays";
}

TEST_F(StateDatabaseTest, aChassisIsReplacedOnlyWhenASlotGoes) {
  apply(R"({"hardware/entmib": {"chassis": {"cardSlot": {"1": {"card": {"softwareRev": "4.1-2"}}, "2": {}}}},
            "slotId": 2})");
  // The slot number is read through a free function, not from an entity in the database.
  EXPECT_EQ(Fru::slotId(), 2U);
  auto const chassis = mib()->chassis();
  auto const card = chassis->cardSlot(EntityMib::ParentIndex(1))->card();
  // Slot 2 gets a card and the card in slot 1 a new revision. No slot goes, so the chassis and the
  // first card stay the same objects.
  apply(R"({"hardware/entmib": {"chassis": {"cardSlot": {"1": {"card": {"softwareRev": "4.2"}},
                                                        "2": {"card": {"softwareRev": "9"}}}}}})");
  EXPECT_EQ(Fru::slotId(), 1U) << "slotId back to its default";
  EXPECT_EQ(mib()->chassis(), chassis);
  EXPECT_EQ(chassis->cardSlot(EntityMib::ParentIndex(1))->card(), card);
  EXPECT_EQ(card->softwareRev(), "4.2");
  EXPECT_EQ(chassis->cardSlot(EntityMib::ParentIndex(2))->card()->softwareRev(), "9");
  // Slot 2 is left out, and the chassis is made anew with what remains. Slot 1 is there again with
  // its revision, but a pointer to the old chassis would still show the old slots.
  apply(R"({"hardware/entmib": {"chassis": {"cardSlot": {"1": {"card": {"softwareRev": "4.2"}}}}}})");
  EXPECT_NE(mib()->chassis(), chassis);
  EXPECT_FALSE(mib()->chassis()->cardSlot(EntityMib::ParentIndex(2)));
  EXPECT_EQ(mib()->chassis()->cardSlot(EntityMib::ParentIndex(1))->card()->softwareRev(), "4.2");
  apply("{}");
  EXPECT_FALSE(mib()->chassis());
}

}  // namespace

namespace {

// Unlike the function in canonicalOf(), this one keeps the pointer, so a test can check which
// value was refused.
host::InputError plainError(host::JsonPointer const& at, std::string_view what) {
  return host::InputError(at.to_string() + ": " + std::string(what));
}

/// N CDP-enabled Ethernet interfaces, link up, bridged; Ethernet`down` with its link down.
std::string switchOf(int n, int down = -1) {
  std::string phys, cdp;
  for (int i = 1; i <= n; ++i) {
    std::string const name = "\"Ethernet" + std::to_string(i) + "\"";
    // The ports are numbered from 1, so the default of -1 matches none and they all come up.
    phys += (i > 1 ? ", " : "") + name + ": {\"linkStatus\": \"" + (i == down ? "down" : "up") +
            "\", \"forwardingModel\": \"bridged\"}";
    cdp += (i > 1 ? ", " : "") + name + ": true";
  }
  return R"({"interface/status/eth/phy/all": {"intfStatus": {)" + phys +
         R"(}}, "l2discovery/cdp/config": {"intfNames": {)" + cdp + "}}}";
}

}  // namespace

TEST_F(StateDatabaseTest, aReloadOrStepThatChangesOneInterfaceIsExactlyThatChange) {
  db.doReplace(canonicalOf(switchOf(1000).c_str()));
  watch<DirWatch<Interface::AllEthPhyIntfStatusDir>>(phyDir(), "dir", &log);
  // Reactors stand on the directory, on the port that changes and on the CDP configuration, so a
  // needless notification from any of these would show in the log.
  watch<PhyWatch>(phyDir()->intfStatus(IntfId("Ethernet500")), &log);
  watch<ConfigWatch>(entity<Cdp::CdpConfig>("l2discovery/cdp/config"), &log);
  std::vector<host::JsonChange> changes;
  EXPECT_EQ(db.doReplace(canonicalOf(switchOf(1000, 500).c_str()), &changes), 1U);
  ASSERT_EQ(changes.size(), 1U);
  // A slash inside a key is written ~1 in a JSON pointer, so the path has four parts: the state
  // path, intfStatus, the port and the attribute.
  EXPECT_EQ(changes[0].path.to_string(), "/interface~1status~1eth~1phy~1all/intfStatus/Ethernet500/linkStatus");
  EXPECT_EQ(changes[0].kind, host::JsonChange::Kind::changed);
  // One entry among 1000 ports: neither the directory nor the CDP configuration was notified.
  EXPECT_EQ(log, (Log{"linkStatus"}));
  log.clear();
  // The patch names one attribute of one port and puts it back up, so the result must equal the
  // state that the first call was given.
  auto const step = db.doPatch(Json::parse(R"({"interface/status/eth/phy/all":
                                  {"intfStatus": {"Ethernet500": {"linkStatus": "up"}}}})"), plainError);
  EXPECT_EQ(step.size(), 1U);
  EXPECT_EQ(log, (Log{"linkStatus"}));
  EXPECT_EQ(db.state(), canonicalOf(switchOf(1000).c_str())) << "the state is the one a whole check gives";
}

TEST_F(StateDatabaseTest, aPatchWithABadValueChangesNothing) {
  db.doReplace(canonicalOf(switchOf(3).c_str()));
  Json const before = db.state();
  // The patch also holds two good changes: CDP off on Ethernet1 and the link of Ethernet2 down.
  // The bad address on Ethernet3 must stop these too, so the patch has to be checked whole before
  // a value is set.
  EXPECT_EQ(inputErrorOf([&] {
              db.doPatch(Json::parse(R"({"l2discovery/cdp/config": {"intfNames": {"Ethernet1": false}},
                                        "interface/status/eth/phy/all": {"intfStatus": {
                                          "Ethernet2": {"linkStatus": "down"}, "Ethernet3": {"addr": "x"}}}})"),
                         plainError);
            }),
            "/interface~1status~1eth~1phy~1all/intfStatus/Ethernet3/addr: bad MAC address \"x\"; expected six "
            "hexadecimal pairs such as \"00:11:22:33:44:55\"");
  EXPECT_EQ(db.state(), before);
  // The entities are checked as well as the state, since an agent reads the entities.
  EXPECT_EQ(phyDir()->intfStatus(IntfId("Ethernet2"))->linkStatus(), Interface::linkUp);
  EXPECT_TRUE(entity<Cdp::CdpConfig>("l2discovery/cdp/config")->intfNames(IntfId("Ethernet1")));
}

TEST(StateDatabaseDevices, everyEthernetInterfaceWithoutAnEntryHasOneWithoutADevice) {
  // With this option a port that has an Ethernet status but no entry in interface/status/all is
  // given one with an empty device name.
  host::StateDatabase db({.deviceForEveryPhy = true});
  auto const all = Orba::dynamicCast<Interface::AllIntfStatusDir>(db.entityManager()->getEntity("interface/status/all"));
  auto const patch = [&](char const* text) { return db.doPatch(Json::parse(text), plainError).size(); };
  // The brackets tell an entry with an empty device name, "[]", from no entry, "none".
  auto const device = [&]() -> std::string {
    auto const s = all->intfStatus(IntfId("Ethernet1"));
    return s ? "[" + s->deviceName() + "]" : "none";
  };
  // Two changes for one port in the patch: its Ethernet status and the entry derived from it.
  EXPECT_EQ(patch(R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {}}}})"), 2U);
  EXPECT_EQ(device(), "[]");
  // The port's own entry takes the place of the derived one, which counts as one change.
  EXPECT_EQ(patch(R"({"interface/status/all": {"intfStatus": {"Ethernet1": {"deviceName": "veth0"}}}})"), 1U);
  EXPECT_EQ(device(), "[veth0]");
  // A null in a patch removes the entry. The derived one comes back in the same step, so this is
  // again one change, and there is no moment after the patch when the port has no entry.
  EXPECT_EQ(patch(R"({"interface/status/all": {"intfStatus": {"Ethernet1": null}}})"), 1U);
  EXPECT_EQ(device(), "[]") << "without its own entry it has the one without a device again";
  // Removing the Ethernet statuses takes the derived entry with them, hence two changes.
  EXPECT_EQ(patch(R"({"interface/status/eth/phy/all": null})"), 2U);
  EXPECT_EQ(device(), "none");
  EXPECT_TRUE(db.state()["interface/status/all"]["intfStatus"].empty()) << "derived entries are not state";
}
