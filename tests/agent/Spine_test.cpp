// Start-up and teardown of the agent, driven as the framework drives it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "config/StatePaths.h"
#include "agentbase/PluginLoader.h"
#include "harness/AgentHarness.h"
#include "trackers/EthIntfStatusSm.h"
#include "tx/CdpPamSm.h"

namespace {

using Harness::AgentHarness;
using namespace Cdp::Agent;

// The agent comes through the plug-in loader here, while the other tests link its factory
// directly. The dynamic_cast below thus also shows that the plug-in and the test agree on one
// CdpAgent type.
TEST(Spine, PluginFactoryBuildsTheWholeAgentInsideMountCompletion) {
  AgentHarness h;
  std::string error;
  AgentBase::Plugin plugin = AgentBase::loadPlugin(CDP_PLUGIN_PATH, "Cdp::Agent::cdpAgentFactory", &error);
  ASSERT_TRUE(plugin.factory) << error;
  Orba::Ptr<AgentBase::CAgent> agent = plugin.factory("Cdp");
  ASSERT_TRUE(agent);
  EXPECT_EQ(agent->fwkType().name(), "CdpAgent");
  EXPECT_TRUE(agent->fwkType().isA(AgentBase::CAgent::fwkTypeStatic()));
  auto* cdpAgent = dynamic_cast<CdpAgent*>(agent.ptr());
  ASSERT_NE(cdpAgent, nullptr);
  // The factory gives a bare agent. The creator, which holds the working parts, appears only with
  // mount completion, so agent() is empty here and again after doInit().
  EXPECT_FALSE(cdpAgent->agent());

  // The entity manager has to be in place before doInit(), which registers its mounts with it.
  agent->entityManagerIs(h.em);
  agent->doInit();
  EXPECT_FALSE(cdpAgent->agent()) << "nothing is built before the mounts complete";
  // One mount group is completed, and the agent's reaction runs inside this call. That is why the
  // creator can be read on the next line without waiting.
  EXPECT_EQ(h.em->doCompleteMounts(), 1u);

  AgentCreator* creator = cdpAgent->agent().ptr();
  ASSERT_NE(creator, nullptr);
  EXPECT_EQ(creator->name(), "CdpAgent");
  EXPECT_EQ(creator->parent(), cdpAgent);
  // The attribute id kept in the child leads back to the parent's attribute: the id gives "agent"
  // when the parent is asked for its text. The loop below asks the same of the directories, but
  // only that the text is not empty.
  EXPECT_EQ(creator->parentAttrId(), CdpAgent::agentAttrId);
  EXPECT_EQ(cdpAgent->attributeString(creator->parentAttrId()), "agent");
  // The first pair is spelled out with its type so that the braced list has one element type. It
  // also turns three different directory types into plain Entity pointers, which own nothing.
  for (auto [dir, name] : {std::pair<Orba::Entity*, char const*>{creator->deviceIntfStatusDir().ptr(), "cdpdisd"},
                           {creator->pamDesiredIntfDir().ptr(), "cdppdid"},
                           {creator->ethDevPamCollection().ptr(), "cdpedpc"}}) {
    ASSERT_NE(dir, nullptr) << name;
    EXPECT_EQ(dir->name(), name);
    EXPECT_EQ(dir->parent(), creator);
    EXPECT_NE(creator->attributeString(dir->parentAttrId()), "");
  }
  // The left side of && guards the right, so a missing manager is a failed expectation and not a
  // null dereference.
  EXPECT_TRUE(creator->intfStatusManager() && creator->intfStatusManager()->hasNotificationActive());
  EXPECT_TRUE(creator->ethDevPamManager() && creator->ethDevPamManager()->hasNotificationActive());
  ASSERT_TRUE(creator->cdpSm());
  EXPECT_TRUE(creator->cdpSm()->initialized());
  EXPECT_TRUE(creator->cdpSm()->hasNotificationActive());
  EXPECT_EQ(creator->cdpSm()->fwkType().name(), "CdpSm");
  // Covers the whole start: no check recorded a failure between loading and this point.
  EXPECT_EQ(h.traces.checks(), 0u);
  // The reference goes before the handle because the agent's destructor may be code in the
  // plug-in. cdpAgent and creator are raw pointers into the released object and must not be used
  // after this.
  agent = nullptr;
  dlclose(plugin.handle);  // the loader keeps plug-ins loaded: this only drops the count
}

// Mount completion is left out on purpose: the test looks only at what doInit() asks for, and in
// what order.
TEST(Spine, DoInitMountsTheNinePathsReadOnlyInOneGroupClosedOnce) {
  AgentHarness h;
  Orba::Ptr<CdpAgent> agent = cdpAgentFactory("Cdp");
  agent->entityManagerIs(h.em);
  agent->doInit();
  ASSERT_EQ(h.em->mountGroups().size(), 1u);
  auto const& group = *h.em->mountGroups().front();
  EXPECT_EQ(group.mounter(), agent.ptr());
  EXPECT_EQ(group.closes(), 1);
  // Must stop the test on a mismatch, since the loop indexes mounts() by positions taken from
  // StatePaths::all.
  ASSERT_EQ(group.mounts().size(), StatePaths::all.size());
  for (std::size_t i = 0; i < StatePaths::all.size(); ++i) {
    EXPECT_EQ(group.mounts()[i].path, StatePaths::all[i]->mountPath());
    EXPECT_EQ(group.mounts()[i].type, StatePaths::all[i]->typeName);
    EXPECT_EQ(group.mounts()[i].mode, "r");
  }
  // The loop takes its expected paths from mountPath(), so a wrong text there could match on both
  // sides. These two literals pin the text itself.
  EXPECT_EQ(group.mounts()[2].path, "cell/0/interface/status/local");
  EXPECT_EQ(group.mounts()[6].path, "cell/0/sys/net/status");
  EXPECT_EQ(h.traces.count("virtual void Cdp::Agent::CdpAgent::doInit()", 5), 2u);
}

// Two kinds of absence are set up: one path has no entity, the other holds an entity of the wrong
// type. Both must be arranged before start(), which is when the creator is built from what the
// paths hold.
TEST(Spine, CreatorHoldsTheNineMountedEntitiesAndAMissingOneIsPassedOnEmpty) {
  AgentHarness h;
  h.em->entityDel("ip/status");
  h.em->entityIs("hardware/entmib", Orba::Ptr<Orba::Entity>(new Cdp::CdpConfig("wrong type")));
  h.start();
  AgentCreator* c = h.creator();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->allIntfStatusDir(), h.allDir);
  EXPECT_EQ(c->allIntfStatusLocalDir(), h.localDir);
  EXPECT_EQ(c->ethPhyIntfStatusDir(), h.phyDir);
  EXPECT_EQ(c->ethLagIntfStatusDir(), h.lagDir);
  EXPECT_EQ(c->cdpConfig(), h.cdpConfig);
  EXPECT_EQ(c->bridgingConfig(), h.bridging);
  EXPECT_EQ(c->netStatus(), h.netStatus);
  EXPECT_FALSE(c->ipStatus());
  EXPECT_FALSE(c->entMib()) << "an entity of another type counts as absent";
  // Missing inputs do not hold up the state machine: it initializes and keeps an empty ipStatus.
  EXPECT_TRUE(h.sm()->initialized());
  EXPECT_FALSE(h.sm()->ipStatus());
  // These two inputs are not mounted. The creator makes them itself and must hand the machine the
  // same objects it holds.
  EXPECT_EQ(h.sm()->pamCollection(), c->ethDevPamCollection());
  EXPECT_EQ(h.sm()->pamDesiredIntfDir(), c->pamDesiredIntfDir());
  EXPECT_TRUE(h.traces.has("CdpRoot::doMountsComplete()", 5));
}

TEST(Spine, FailedMountBuildsNothingAndReportsTheCheck) {
  AgentHarness h;
  Orba::Ptr<CdpAgent> agent = cdpAgentFactory("Cdp");
  agent->entityManagerIs(h.em);
  // Completion is called directly with a failure, without doInit(), so the status alone decides
  // that no creator is built. The check is recorded under the text of its condition, which the
  // next lines look for.
  agent->doMountsComplete(Cairn::mountFailure_, h.em);
  EXPECT_FALSE(agent->agent());
  EXPECT_EQ(h.traces.checks("mountStatus == Cairn::mountSuccess_"), 1u);
}

TEST(Spine, AgentIsReturnsTheSameCreatorForTheSameInputsAndRebuildsForAnother) {
  AgentHarness h;
  h.start();
  // A counted reference, not a raw pointer: it keeps the first creator alive after it is replaced,
  // so its parent and its machine can still be read below.
  Orba::Ptr<AgentCreator> first = h.agent()->agent();
  auto again = h.agent()->agentIs(h.allDir, h.localDir, h.phyDir, h.lagDir, h.cdpConfig, h.bridging, h.netStatus,
                                  h.ipStatus, h.entMib);
  EXPECT_EQ(again, first);
  // One record for two requests shows that the second agentIs() built nothing, not merely that it
  // returned an equal pointer.
  EXPECT_EQ(h.traces.count("AgentCreator::handleInitialized"), 1u);

  Orba::Ptr<Cdp::CdpConfig> other(new Cdp::CdpConfig("other"));
  // Only the CdpConfig differs from the first call, so one changed input out of nine is enough for
  // a new creator.
  auto second = h.agent()->agentIs(h.allDir, h.localDir, h.phyDir, h.lagDir, other, h.bridging, h.netStatus,
                                   h.ipStatus, h.entMib);
  EXPECT_NE(second, first);
  EXPECT_EQ(first->parent(), nullptr) << "the old creator is unlinked";
  EXPECT_EQ(second->parent(), h.agent());
  EXPECT_EQ(second->cdpConfig(), other);
  EXPECT_TRUE(second->cdpSm() && second->ethDevPamManager());
  EXPECT_TRUE(first->cdpSm()) << "held here, the old creator is whole until its last reference goes";
}

TEST(Spine, AgentDelWithoutCreatorChangesNothing) {
  AgentHarness h;
  Orba::Ptr<CdpAgent> agent = cdpAgentFactory("Cdp");
  EXPECT_FALSE(agent->agentDel());
  EXPECT_FALSE(agent->agent());
}

TEST(Spine, FilterProgramAndSettingReachPacketAccessOpenedBeforeThem) {
  AgentHarness h;
  // The interface exists and is enabled before start(), so packet access can be opened during
  // start-up, ahead of the filter and the setting.
  h.addPhy("Ethernet1");
  h.enable("Ethernet1");
  h.start();
  auto const& settings = h.creator()->ethDevPamManager()->settings();
  ASSERT_TRUE(settings.hasFilter);
  // The size is asserted first because the next lines read element 0.
  ASSERT_EQ(settings.filter.size(), 1u);
  EXPECT_EQ(settings.filter[0].code, 0x0006);
  EXPECT_EQ(settings.filter[0].jt, 0);
  EXPECT_EQ(settings.filter[0].jf, 0);
  EXPECT_EQ(settings.filter[0].k, 0u);
  EXPECT_TRUE(settings.ignoreOutgoing);
  EXPECT_EQ(acceptNothingFilter.len, 1);
  EXPECT_EQ(h.traces.checks("pamCollection()->intfPams() == 0"), 0u)
      << "the CdpSm is built before the packet-access manager opens anything";
  if (auto pam = h.backend.pam(h.id("Ethernet1"))) {
    EXPECT_TRUE(pam->settings().hasFilter) << "applied to packet access opened before the filter was set";
  }
}

TEST(Spine, ChildDirectoryIsReturnedForItsNameAndReplacedForAnother) {
  AgentHarness h;
  h.start();
  AgentCreator* c = h.creator();
  // auto copies the counted reference, so the old directory outlives its replacement and its
  // parent can be checked at the end.
  auto dir = c->deviceIntfStatusDir();
  // The name is the only thing compared: "cdpdisd" is the name it already has, so nothing is
  // replaced, while "other" makes a new directory and unlinks the old one.
  EXPECT_EQ(c->deviceIntfStatusDirIs("cdpdisd"), dir);
  auto fresh = c->deviceIntfStatusDirIs("other");
  EXPECT_NE(fresh, dir);
  EXPECT_EQ(fresh->name(), "other");
  EXPECT_EQ(fresh->parent(), c);
  EXPECT_EQ(dir->parent(), nullptr);
}

TEST(Spine, ManagerIsReturnedForTheSameInputsAndReplacedForAnother) {
  AgentHarness h;
  h.start();
  AgentCreator* c = h.creator();
  auto manager = c->ethDevPamManager();
  EXPECT_EQ(c->ethDevPamManagerIs(c->pamDesiredIntfDir(), c->ethDevPamCollection(), c->deviceIntfStatusDir()), manager);
  // Only the desired directory differs from the manager's inputs. The replacement must be active
  // at once, without a further call by the creator's user.
  Orba::Ptr<Interface::PamDesiredIntfDir> otherDir(new Interface::PamDesiredIntfDir("other"));
  auto fresh = c->ethDevPamManagerIs(otherDir, c->ethDevPamCollection(), c->deviceIntfStatusDir());
  EXPECT_NE(fresh, manager);
  EXPECT_TRUE(fresh->hasNotificationActive());
  EXPECT_EQ(c->ethDevPamManager(), fresh);
}

TEST(Spine, ManagerRejectsASocketPriorityOutOfRange) {
  Orba::Ptr<Interface::PamDesiredIntfDir> dir(new Interface::PamDesiredIntfDir("d"));
  // The values just outside the permitted 0 to 15, one on each side. The null collaborators do not
  // matter, as the range error is what must come out.
  for (int prio : {-1, 16}) {
    try {
      Orba::Ptr<Interface::EthDevPamManager> m(new Interface::EthDevPamManager(dir, nullptr, nullptr, prio));
      FAIL() << prio;
    } catch (Orba::RangeException const& e) {
      EXPECT_STREQ(e.what(), "EthDevPamManager::sockPrio < 0 or > 15 not allowed");
    }
  }
}

TEST(Spine, CdpSmDelSwitchesItOffAndASecondCallGivesNothing) {
  AgentHarness h;
  h.start();
  // The removed machine is returned and held, so the test can see that removal itself switches it
  // off, before any destructor runs.
  Orba::Ptr<CdpSm> sm = h.creator()->cdpSmDel();
  ASSERT_TRUE(sm);
  EXPECT_FALSE(sm->hasNotificationActive());
  EXPECT_FALSE(h.creator()->cdpSmDel());
}

TEST(Spine, TeardownRemovesChildrenInDeclarationOrderWithNotificationsOff) {
  AgentHarness h;
  h.start();
  AgentCreator* c = h.creator();
  // These references keep the parts alive through stop(), so their state can be read after the
  // creator has let go of them. The raw pointer c gives no such hold and is not used after stop().
  Orba::Ptr<Interface::IntfStatusManager> ism = c->intfStatusManager();
  Orba::Ptr<Interface::EthDevPamManager> pm = c->ethDevPamManager();
  Orba::Ptr<CdpSm> sm = c->cdpSm();
  Orba::Ptr<Interface::PamDesiredIntfDir> desired = c->pamDesiredIntfDir();
  // Start-up also leaves messages with the "AgentCreator::" prefix, such as handleInitialized,
  // which would otherwise stand ahead of the removals.
  h.traces.clear();
  h.stop();
  // The whole list is compared, so an extra, missing or swapped removal fails. Directories go
  // first, then the two managers, and the machine last.
  std::vector<std::string> const expected = {
      "AgentCreator::deviceIntfStatusDirDel", "AgentCreator::pamDesiredIntfDirDel",
      "AgentCreator::ethDevPamCollectionDel", "AgentCreator::intfStatusManagerDel",
      "AgentCreator::ethDevPamManagerDel", "AgentCreator::cdpSmDel"};
  EXPECT_EQ(h.traces.messages("AgentCreator::"), expected);
  EXPECT_FALSE(ism->hasNotificationActive());
  EXPECT_FALSE(pm->hasNotificationActive());
  EXPECT_FALSE(sm->hasNotificationActive());
  EXPECT_EQ(desired->parent(), nullptr);
}

// ---- CdpSm on its own

class CdpSmTest : public ::testing::Test {
 protected:
  // Builds the machine straight from the factory on a harness that has not been started, so no
  // creator is involved. The packet-access collection and the desired directory belong to the
  // test, the other seven inputs to the harness.
  Orba::Ptr<CdpSm> make() {
    return cdpSmFactory(pams, h.phyDir, h.cdpConfig, desired, h.bridging, h.netStatus, h.ipStatus, h.lagDir, h.entMib);
  }
  // Declared first and so destroyed last: the two members below go before the harness does.
  AgentHarness h;
  Orba::Ptr<Interface::EthDevPamCollection> pams{new Interface::EthDevPamCollection("pams")};
  Orba::Ptr<Interface::PamDesiredIntfDir> desired{new Interface::PamDesiredIntfDir("desired")};
};

TEST_F(CdpSmTest, FactoryWithNothingEnabledGivesAnInitializedEmptyMachine) {
  auto sm = make();
  EXPECT_TRUE(sm->initialized());
  EXPECT_TRUE(sm->hasNotificationActive());
  // The counts are unsigned, so one sum of 0 stands for all three being empty.
  EXPECT_EQ(sm->cdpPamSms() + sm->ethIntfStatusSms() + sm->ethLagIntfStatusSms(), 0u);
  EXPECT_EQ(sm->pamCollection(), pams);
  EXPECT_EQ(sm->entMib(), h.entMib);
}

TEST_F(CdpSmTest, FactoryAcceptsNullInputs) {
  // The packet-access collection is the one input given; the other eight are null.
  auto sm = cdpSmFactory(pams, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(sm->initialized());
  EXPECT_FALSE(sm->cdpConfig());
}

TEST_F(CdpSmTest, NotificationSwitchReachesReactorsAndMembers) {
  auto sm = make();
  auto status = h.addPhy("Ethernet1");
  // The tracker is added by hand, as a member that the machine's switch has to reach in both
  // directions.
  auto tracker = sm->ethIntfStatusSmIs(status);
  ASSERT_TRUE(tracker->hasNotificationActive());
  sm->hasNotificationActiveIs(false);
  EXPECT_FALSE(tracker->hasNotificationActive());
  h.cdpConfig->intfNamesIs(h.id("Ethernet1"), true);
  EXPECT_FALSE(h.traces.has("CdpSm::handleIntfNames( Ethernet1 )")) << "reactors are off";
  sm->hasNotificationActiveIs(true);
  EXPECT_TRUE(tracker->hasNotificationActive());
}

// Unlike the creator's setters, which replace on a difference, the machine refuses a second entity
// under a name in use and keeps what it has.
TEST_F(CdpSmTest, TrackerCreateOrReturnComparesTheStatusEntity) {
  auto sm = make();
  auto status = h.addPhy("Ethernet1");
  auto tracker = sm->ethIntfStatusSmIs(status);
  EXPECT_EQ(sm->ethIntfStatusSmIs(status), tracker);
  // Same interface id, another object: equality of the name is not enough to get the existing
  // tracker back.
  Orba::Ptr<Interface::EthPhyIntfStatus> other(new Interface::EthPhyIntfStatus(h.id("Ethernet1")));
  try {
    sm->ethIntfStatusSmIs(other);
    FAIL() << "expected the name-in-use error";
  } catch (Orba::NameInUseException const& e) {
    // The refused value comes first in the text and the one in place second, so swapping them
    // would fail here.
    EXPECT_EQ(std::string(e.what()),
              "Reinstantiating the pointer interface where constructor parameter attribute _intfStatus has a "
              "different value of " +
                  Orba::stringValue(other) + " than the current value of " + Orba::stringValue(status) +
                  " not allowed");
  }
  // The refused call left the tracker in place. Deleting an unknown name gives an empty result,
  // and deleting a known one gives back what was removed.
  EXPECT_EQ(sm->ethIntfStatusSm(h.id("Ethernet1")), tracker);
  EXPECT_FALSE(sm->ethIntfStatusSmDel(h.id("Ethernet2")));
  EXPECT_EQ(sm->ethIntfStatusSmDel(h.id("Ethernet1")), tracker);
  EXPECT_FALSE(sm->ethIntfStatusSm(h.id("Ethernet1")));
}

TEST_F(CdpSmTest, TransmitterCreateOrReturnNamesTheFirstDifference) {
  auto sm = make();
  auto status = h.addPhy("Ethernet1");
  Orba::Ptr<Strand::EthDevPam> pam(new Strand::PamBackendMemory::MemoryEthDevPam(&h.backend, h.id("Ethernet1"), ""));
  Orba::Ptr<Strand::EthDevPam> otherPam(
      new Strand::PamBackendMemory::MemoryEthDevPam(&h.backend, h.id("Ethernet1"), ""));
  Orba::Ptr<Orba::Clock const> clock = h.clock();
  Orba::Ptr<Orba::Clock const> otherClock(new Orba::Clock("other", Orba::Clock::Mode::virtualTime));
  auto tx = sm->cdpPamSmIs(h.id("Ethernet1"), h.bridging, pam, clock, status);
  EXPECT_EQ(sm->cdpPamSmIs(h.id("Ethernet1"), h.bridging, pam, clock, status), tx);
  try {
    // Both the packet access and the clock differ. The error must name _pam, which comes before
    // the clock in the parameter list, so the comparison stops at the first difference.
    sm->cdpPamSmIs(h.id("Ethernet1"), h.bridging, otherPam, otherClock, status);
    FAIL() << "expected the name-in-use error";
  } catch (Orba::NameInUseException const& e) {
    // Only the part with the attribute and the refused value is searched for, not the full text.
    EXPECT_NE(std::string(e.what()).find("attribute _pam has a different value of " + Orba::stringValue(otherPam)),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(sm->cdpPamSm(h.id("Ethernet1")), tx);
}

TEST_F(CdpSmTest, DroppingTheMachineLeavesTheDesiredDirectoryAlone) {
  auto sm = make();
  auto status = h.addPhy("Ethernet1", true, 5);
  sm->ethIntfStatusSmIs(status);
  // Counted after the tracker is made, so writes during its set-up do not matter and only those of
  // the teardown would show.
  U64 const writes = desired->writes();
  sm = nullptr;
  EXPECT_EQ(desired->writes(), writes);
}

TEST_F(CdpSmTest, InputSetterRepointsAndDeleterRetires) {
  auto sm = make();
  Orba::Ptr<System::NetStatus> other(new System::NetStatus("other"));
  sm->netStatusIs(other);
  EXPECT_EQ(sm->netStatus(), other);
  // The deleter returns the input it dropped. The test's own reference to it also stays valid,
  // which the host name change below relies on.
  EXPECT_EQ(sm->netStatusDel(), other);
  EXPECT_FALSE(sm->netStatus());
  // Pointing the machine at the new input may have printed the host name trace already, so earlier
  // records are cleared before the change.
  h.traces.clear();
  other->hostnameIs("x");
  EXPECT_FALSE(h.traces.has("void Cdp::Agent::CdpSm::handleHostName()")) << "a dropped reactor delivers nothing";
}

}  // namespace
