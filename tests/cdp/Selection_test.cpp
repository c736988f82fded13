// Which interfaces and port-channels keep a tracker, decided from configuration and status.
#include "cdp/CdpSmFixture.h"
#include "trackers/EthIntfStatusSm.h"
#include "trackers/EthLagIntfStatusSm.h"
#include "tx/CdpPamSm.h"

namespace {

using namespace Cdp::Agent;
using Harness::AgentHarness;

/// The two kinds of interface behind one set of operations, so that every case runs on both.
struct Kind {
  char const* label;
  char const* name;
  Orba::Entity const* (*addStatus)(AgentHarness&);  // adds, or replaces the entity
  // Removing a status or an entry that is not there must be harmless, since each scenario begins
  // by removing both.
  void (*removeStatus)(AgentHarness&);
  void (*entryIs)(AgentHarness&, bool);
  void (*entryDel)(AgentHarness&);
  void (*clearEntries)(AgentHarness&);
  void (*notifyAll)(AgentHarness&);
  // Calls the handler for the one id directly, with no change to any input.
  void (*renotify)(CdpSm&);
  // Calls the handler without an id directly, while `notifyAll` above reaches the `CdpSm` through
  // the configuration collection.
  void (*rescan)(CdpSm&);
  // A base pointer common to both tracker types, used for presence and identity only.
  Orba::PtrInterface const* (*tracker)(CdpSm const&);
  // The status the tracker holds, null without a tracker. Comparing it with `current`, which asks
  // the directory, shows whether the tracker is stale.
  Orba::Entity const* (*watched)(CdpSm const&);
  Orba::Entity const* (*current)(AgentHarness const&);
  // These two texts are counted to learn how many trackers a step initialized and destroyed.
  char const* initTrace;
  char const* destroyTrace;
};

// Every status is added with forwarding model 4, above the limit of 3. The model plays no part in
// whether a tracker exists; that takes a status and an entry that is true.
Kind const eth{
    "Ethernet",
    "Ethernet1",
    [](AgentHarness& h) -> Orba::Entity const* { return h.addPhy("Ethernet1", true, 4).ptr(); },
    [](AgentHarness& h) { h.phyDir->intfStatusDel(h.id("Ethernet1")); },
    [](AgentHarness& h, bool on) { h.enable("Ethernet1", on); },
    [](AgentHarness& h) { h.disable("Ethernet1"); },
    [](AgentHarness& h) { h.cdpConfig->intfNamesDelAll(); },
    [](AgentHarness& h) { h.cdpConfig->intfNamesNotifyAll(); },
    [](CdpSm& sm) { sm.handleIntfNames(Strand::IntfId("Ethernet1")); },
    [](CdpSm& sm) { sm.handleIntfNames(); },
    [](CdpSm const& sm) -> Orba::PtrInterface const* { return sm.ethIntfStatusSm(Strand::IntfId("Ethernet1")).ptr(); },
    [](CdpSm const& sm) -> Orba::Entity const* {
      // The tracker pointer is released on return and the status comes back bare, so the result is
      // good only while the directory or a tracker still holds that status.
      auto t = sm.ethIntfStatusSm(Strand::IntfId("Ethernet1"));
      return t ? t->intfStatus().ptr() : nullptr;
    },
    [](AgentHarness const& h) -> Orba::Entity const* { return h.phy("Ethernet1").ptr(); },
    "void Cdp::Agent::EthIntfStatusSm::handleInitialized()",
    "void Cdp::Agent::EthIntfStatusSm::doDestroy()",
};

// The port-channel has no members, so these cases turn on its own status and entry alone.
Kind const lag{
    "port-channel",
    "Port-Channel1",
    [](AgentHarness& h) -> Orba::Entity const* { return h.addLag("Port-Channel1", 4, {}).ptr(); },
    [](AgentHarness& h) { h.lagDir->intfStatusDel(h.id("Port-Channel1")); },
    [](AgentHarness& h, bool on) { h.enableLag("Port-Channel1", on); },
    [](AgentHarness& h) { h.disableLag("Port-Channel1"); },
    [](AgentHarness& h) { h.cdpConfig->lagNamesDelAll(); },
    [](AgentHarness& h) { h.cdpConfig->lagNamesNotifyAll(); },
    [](CdpSm& sm) { sm.handleLagNames(Strand::IntfId("Port-Channel1")); },
    [](CdpSm& sm) { sm.handleLagNames(); },
    [](CdpSm const& sm) -> Orba::PtrInterface const* {
      return sm.ethLagIntfStatusSm(Strand::IntfId("Port-Channel1")).ptr();
    },
    [](CdpSm const& sm) -> Orba::Entity const* {
      auto t = sm.ethLagIntfStatusSm(Strand::IntfId("Port-Channel1"));
      return t ? t->ethLagIntfStatus().ptr() : nullptr;
    },
    [](AgentHarness const& h) -> Orba::Entity const* { return h.lag("Port-Channel1").ptr(); },
    "void Cdp::Agent::EthLagIntfStatusSm::handleInitialized()",
    "void Cdp::Agent::EthLagIntfStatusSm::doDestroy()",
};

// `addStatus` and `replaceStatus` run the same call and differ only in what the table says about
// the state before. The unannounced steps change the configuration without the `CdpSm` hearing of
// it.
enum class Step {
  addStatus,
  replaceStatus,
  removeStatus,
  enable,
  enableFalse,
  enableUnannounced,
  entryDel,
  entryDelUnannounced,
  clearEntries,
  renotify,
  rescan,
  notifyAll,
};

// The counts are for this step alone, as the traces are cleared before each one. A replaced status
// gives 1, 1 and 1: the old tracker destroyed, a new one initialized and one replacement traced.
struct Expect {
  Step step;
  bool tracker;     // a tracker exists, on the status the directory holds now
  int inits;        // new trackers initialized by this step
  int destroys;     // removed trackers given doDestroy by this step
  int replacements; // level-9 replacement traces
};

struct Scenario {
  char const* label;
  std::vector<Expect> steps;
};

// The scenario with the unannounced removal shows the difference between handlers. Once the entry
// is gone, `notifyAll` and `rescan` walk a collection that no longer has the id, so the tracker
// stays with counts 0, 0, 0. `renotify` names the id, finds no entry and destroys the tracker:
// false, 0, 1, 0.
std::vector<Scenario> const scenarios = {
    {"status arriving after configuration",
     {{Step::enable, false, 0, 0, 0}, {Step::addStatus, true, 1, 0, 0}}},
    {"configuration after status, false counting as absent",
     {{Step::addStatus, false, 0, 0, 0}, {Step::enableFalse, false, 0, 0, 0}, {Step::enable, true, 1, 0, 0}}},
    {"entry set false",
     {{Step::addStatus, false, 0, 0, 0}, {Step::enable, true, 1, 0, 0}, {Step::enableFalse, false, 0, 1, 0}}},
    {"entry removed", {{Step::addStatus, false, 0, 0, 0}, {Step::enable, true, 1, 0, 0}, {Step::entryDel, false, 0, 1, 0}}},
    {"status removed",
     {{Step::addStatus, false, 0, 0, 0}, {Step::enable, true, 1, 0, 0}, {Step::removeStatus, false, 0, 1, 0},
      {Step::addStatus, true, 1, 0, 0}}},
    {"status entity replaced",
     {{Step::addStatus, false, 0, 0, 0}, {Step::enable, true, 1, 0, 0}, {Step::replaceStatus, true, 1, 1, 1},
      {Step::replaceStatus, true, 1, 1, 1}}},
    {"repeated notification changing nothing",
     {{Step::addStatus, false, 0, 0, 0}, {Step::enable, true, 1, 0, 0}, {Step::renotify, true, 0, 0, 0},
      {Step::rescan, true, 0, 0, 0}}},
    {"configuration cleared at once, key by key",
     {{Step::addStatus, false, 0, 0, 0}, {Step::enable, true, 1, 0, 0}, {Step::clearEntries, false, 0, 1, 0}}},
    {"a rescan visits only ids present in its collection",
     {{Step::addStatus, false, 0, 0, 0}, {Step::enable, true, 1, 0, 0}, {Step::entryDelUnannounced, true, 0, 0, 0},
      {Step::notifyAll, true, 0, 0, 0}, {Step::rescan, true, 0, 0, 0}, {Step::renotify, false, 0, 1, 0}}},
    {"a whole-collection notification decides the ids present",
     {{Step::addStatus, false, 0, 0, 0}, {Step::enableUnannounced, false, 0, 0, 0}, {Step::notifyAll, true, 1, 0, 0},
      {Step::notifyAll, true, 0, 0, 0}}},
};

class Selection : public CdpTest::CdpSmFixture, public ::testing::WithParamInterface<Kind const*> {
 protected:
  void run(Step step, Kind const& k) {
    switch (step) {
      case Step::addStatus:
      case Step::replaceStatus: k.addStatus(h); break;
      case Step::removeStatus: k.removeStatus(h); break;
      case Step::enable: k.entryIs(h, true); break;
      case Step::enableFalse: k.entryIs(h, false); break;
      case Step::entryDel: k.entryDel(h); break;
      case Step::enableUnannounced:
      case Step::entryDelUnannounced:
        // Notifications are off only around the change. Turning them on again does not deliver
        // what was missed: `enableUnannounced` still leaves no tracker until a later step makes
        // the `CdpSm` look.
        sm->hasNotificationActiveIs(false);
        if (step == Step::enableUnannounced) k.entryIs(h, true);
        else k.entryDel(h);
        sm->hasNotificationActiveIs(true);
        break;
      case Step::clearEntries: k.clearEntries(h); break;
      case Step::renotify: k.renotify(*sm); break;
      case Step::rescan: k.rescan(*sm); break;
      case Step::notifyAll: k.notifyAll(h); break;
    }
  }
};

TEST_P(Selection, EdgeCasesOfTheDecision) {
  Kind const& k = *GetParam();
  for (Scenario const& s : scenarios) {
    SCOPED_TRACE(s.label);
    // One `CdpSm` serves all scenarios, so each begins by taking away the status and the entry the
    // last one may have left.
    k.removeStatus(h);
    k.entryDel(h);
    ASSERT_FALSE(k.tracker(*sm));
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
      Expect const& e = s.steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i);
      // Kept for comparison only and never dereferenced, since the step may destroy the tracker.
      Orba::PtrInterface const* const before = k.tracker(*sm);
      // Taken before the step because the replacement trace names the old status, which may be
      // gone afterwards.
      std::string const oldStatus = Orba::stringValue(k.watched(*sm));
      h.traces.clear();
      run(e.step, k);
      EXPECT_EQ(k.tracker(*sm) != nullptr, e.tracker);
      if (e.tracker) {
        EXPECT_EQ(k.watched(*sm), k.current(h));
      }
      // Without an initialization the tracker must be the very same object; a rebuilt one on the
      // same status would pass the checks above.
      if (e.tracker && e.inits == 0) {
        EXPECT_EQ(k.tracker(*sm), before) << "the same tracker stays";
      }
      EXPECT_EQ(h.traces.count(k.initTrace), static_cast<std::size_t>(e.inits));
      EXPECT_EQ(h.traces.count(k.destroyTrace), static_cast<std::size_t>(e.destroys));
      EXPECT_EQ(h.traces.count("Deleted existing SM for ", 9), static_cast<std::size_t>(e.replacements));
      if (e.replacements) {
        EXPECT_EQ(h.traces.messages("Deleted existing SM for "),
                  std::vector<std::string>{"Deleted existing SM for " + oldStatus});
      }
    }
  }
  EXPECT_EQ(h.traces.checks(), 0u);
}

TEST_P(Selection, RescanBeforeInitializationOnlyTracesItsEntry) {
  Kind const& k = *GetParam();
  k.addStatus(h);
  // Leaves status and entry both in place but the `CdpSm` untold, so a rescan is what would make
  // the tracker.
  sm->hasNotificationActiveIs(false);
  k.entryIs(h, true);
  sm->hasNotificationActiveIs(true);
  sm->initializedIs(false);
  h.traces.clear();
  k.rescan(*sm);
  // The single record is the handler's own entry trace: no failed check and no tracker trace
  // beside it.
  EXPECT_EQ(h.traces.records().size(), 1u);
  EXPECT_FALSE(k.tracker(*sm));
  sm->initializedIs(true);
  // The same call now makes the tracker, so it was the missing initialization that held it back
  // before.
  k.rescan(*sm);
  EXPECT_TRUE(k.tracker(*sm));
}

// Runs each case once per kind. The names are given here because gtest accepts no hyphen in them,
// which rules out the label "port-channel".
INSTANTIATE_TEST_SUITE_P(BothKinds, Selection, ::testing::Values(&eth, &lag),
                         [](auto const& info) { return info.param == &eth ? "Ethernet" : "PortChannel"; });

class SelectionSm : public CdpTest::CdpSmFixture {};

TEST_F(SelectionSm, InitializationMakesTrackersForWhatIsEnabledAlready) {
  // Drops the fixture's `CdpSm` so that the inputs below are set with nobody listening.
  sm = nullptr;
  h.addPhy("Ethernet1", true, 4);
  h.addPhy("Ethernet2", true, 4);
  h.addLag("Port-Channel1", 4, {"Ethernet2"});
  h.enable("Ethernet1");
  h.enable("Ethernet3");  // no status yet
  h.enableLag("Port-Channel1");
  h.enableLag("Port-Channel2", false);
  // Shows that nothing reacted to the inputs, so what follows comes from building the new `CdpSm`.
  ASSERT_EQ(writes(), 0u);
  h.traces.clear();
  sm = make();
  EXPECT_TRUE(sm->ethIntfStatusSm(id("Ethernet1")));
  // Ethernet3 is enabled without a status and Ethernet2 has a status but no entry, which leaves
  // Ethernet1 alone.
  EXPECT_EQ(sm->ethIntfStatusSms(), 1u);
  EXPECT_TRUE(sm->ethLagIntfStatusSm(id("Port-Channel1")));
  EXPECT_EQ(sm->ethLagIntfStatusSms(), 1u);
  EXPECT_EQ(sm->cdpPamSms(), 0u);
  // Ethernet1 is desired through its own tracker, Ethernet2 only as a member of Port-Channel1.
  EXPECT_TRUE(isDesired("Ethernet1") && isDesired("Ethernet2"));
  EXPECT_EQ(h.traces.count("void Cdp::Agent::CdpSm::handleLagNames()", 8), 2u) << "before and past the test";
}

TEST_F(SelectionSm, TheSameIdInBothListsIsDecidedTwiceIndependently) {
  // Built by hand to give a port-channel status an Ethernet id. The two directories and the two
  // name lists are separate, so the same key may stand in both.
  Orba::Ptr<Interface::EthLagIntfStatus> lagStatus(new Interface::EthLagIntfStatus(id("Ethernet5")));
  h.lagDir->intfStatusIs(lagStatus);
  h.addPhy("Ethernet5", true, 4);
  h.enable("Ethernet5");
  h.enableLag("Ethernet5");
  ASSERT_TRUE(sm->ethIntfStatusSm(id("Ethernet5")));
  ASSERT_TRUE(sm->ethLagIntfStatusSm(id("Ethernet5")));
  EXPECT_EQ(sm->ethLagIntfStatusSm(id("Ethernet5"))->ethLagIntfStatus(), lagStatus);
  // The port-channel side is ended through configuration, and further down the Ethernet side
  // through its status. Each time the other tracker must stay.
  h.disableLag("Ethernet5");
  EXPECT_FALSE(sm->ethLagIntfStatusSm(id("Ethernet5")));
  EXPECT_TRUE(sm->ethIntfStatusSm(id("Ethernet5")));
  h.enableLag("Ethernet5");
  h.phyDir->intfStatusDel(id("Ethernet5"));
  EXPECT_FALSE(sm->ethIntfStatusSm(id("Ethernet5")));
  EXPECT_TRUE(sm->ethLagIntfStatusSm(id("Ethernet5")));
}

TEST_F(SelectionSm, HandlersTraceTheirNameAndTheInterface) {
  h.addPhy("Ethernet1", true, 4);
  h.enable("Ethernet1");
  h.addLag("Port-Channel1", 4, {});
  h.enableLag("Port-Channel1");
  // Three texts per kind: the status handler, the configuration handler and the decision that both
  // lead to.
  for (char const* text : {"CdpSm::handleEthIntfStatus( Ethernet1 )", "CdpSm::handleIntfNames( Ethernet1 )",
                           "CdpSm::handleCdpConfigOrIntfStatus( Ethernet1 )",
                           "CdpSm::handleEthLagIntfStatus( Port-Channel1 )", "CdpSm::handleLagNames( Port-Channel1 )",
                           "CdpSm::handleCdpConfigOrLagIntfStatus( Port-Channel1 )"}) {
    EXPECT_TRUE(h.traces.has(text, 8)) << text;
  }
  for (auto const& r : h.traces.records()) {
    // Matches only at the start of the message, so traces beginning with "void Cdp::Agent::" are
    // passed over.
    if (r.message.rfind("CdpSm::", 0) != 0) continue;
    EXPECT_EQ(r.file, "CdpAgent");
    // Skips the 7 characters of "CdpSm::" and compares the function name with "( " after it. For
    // `handleLagNames`, 14 characters long, that is 16 characters from position 7.
    EXPECT_EQ(r.message.substr(7, r.function.size() + 2), r.function + "( ");
  }
}

/// A status directory cleared key by key, and the whole-collection notifications, which are
/// reported and then decided again for every id of that kind.
class WholeCollection : public CdpTest::CdpSmFixture {
 protected:
  // Leaves two Ethernet trackers, Ethernet1 and Ethernet4, and one for Port-Channel1. Ethernet3 is
  // enabled but has no status; Ethernet2 has a status but no entry and is desired only as a
  // member.
  void SetUp() override {
    h.addPhy("Ethernet1", true, 4);
    h.addPhy("Ethernet2", true, 4);
    h.addPhy("Ethernet4", true, 4);
    h.addLag("Port-Channel1", 4, {"Ethernet2"});
    for (char const* name : {"Ethernet1", "Ethernet3", "Ethernet4"}) h.enable(name);
    h.enableLag("Port-Channel1");
    h.traces.clear();
  }
  /// Changes that reach no handler.
  template <class F>
  void unannounced(F&& change) {
    sm->hasNotificationActiveIs(false);
    change();
    sm->hasNotificationActiveIs(true);
  }
  // One failed check with the text "0", and every failed check must come from the named handler.
  // Call it before the traces are cleared again.
  void expectOnlyTheCheck(char const* function) {
    EXPECT_EQ(h.traces.checks("0"), 1u);
    for (auto const& r : h.traces.records()) {
      if (r.check) {
        EXPECT_EQ(r.function, function);
      }
    }
  }
};

TEST_F(WholeCollection, ClearedEthernetDirectoryRemovesEveryEthernetTrackerKeyByKey) {
  h.phyDir->intfStatusDelAll();
  EXPECT_EQ(h.traces.checks(), 0u);
  EXPECT_EQ(sm->ethIntfStatusSms(), 0u);
  // One for each of Ethernet1 and Ethernet4, the only Ethernet interfaces with both a status and
  // an entry.
  EXPECT_EQ(h.traces.count("void Cdp::Agent::EthIntfStatusSm::doDestroy()"), 2u);
  EXPECT_TRUE(sm->ethLagIntfStatusSm(id("Port-Channel1")));
  h.traces.clear();
  // The directory is empty and the trackers are gone already, so the notification is reported but
  // no tracker is made or destroyed.
  h.phyDir->intfStatusNotifyAll();
  expectOnlyTheCheck("handleEthIntfStatus");
  EXPECT_FALSE(h.traces.has("void Cdp::Agent::EthIntfStatusSm::"));
}

TEST_F(WholeCollection, ClearedPortChannelDirectoryRemovesEveryPortChannelTrackerKeyByKey) {
  h.lagDir->intfStatusDelAll();
  EXPECT_EQ(h.traces.checks(), 0u);
  EXPECT_EQ(sm->ethLagIntfStatusSms(), 0u);
  // Ethernet trackers do not depend on the port-channel directory. Ethernet1 therefore stays
  // desired, while Ethernet2, which has no entry of its own, loses the only one asking for it.
  EXPECT_EQ(sm->ethIntfStatusSms(), 2u);
  ASSERT_TRUE(isDesired("Ethernet1"));
  EXPECT_FALSE(isDesired("Ethernet2")) << "withdrawn by the port-channel tracker's destroy";
  h.traces.clear();
  h.lagDir->intfStatusNotifyAll();
  expectOnlyTheCheck("handleEthLagIntfStatus");
  EXPECT_FALSE(h.traces.has("void Cdp::Agent::EthLagIntfStatusSm::"));
}

TEST_F(WholeCollection, EthernetNotificationDecidesEveryIdAgainAndTransmittersFollow) {
  Orba::Ptr<Strand::EthDevPam> pam(new Strand::PamBackendMemory::MemoryEthDevPam(&h.backend, id("Ethernet4"), ""));
  pams->intfPamIs(id("Ethernet4"), pam);
  ASSERT_TRUE(sm->cdpPamSm(id("Ethernet4")));
  // Three differences build up unseen: Ethernet1 has lost its inputs, Ethernet3 has gained its
  // status and Ethernet4 has a new status object.
  unannounced([&] {
    h.disable("Ethernet1");
    h.phyDir->intfStatusDel(id("Ethernet1"));  // a tracker left with neither entry nor status
    h.addPhy("Ethernet3", true, 4);
    h.addPhy("Ethernet4", true, 4);  // replaced
  });
  h.traces.clear();
  h.phyDir->intfStatusNotifyAll();
  expectOnlyTheCheck("handleEthIntfStatus");
  // Ethernet1 is in neither the directory nor the configuration now, so walking those two would
  // miss it; the existing trackers must be visited as well.
  EXPECT_FALSE(sm->ethIntfStatusSm(id("Ethernet1")));
  EXPECT_TRUE(sm->ethIntfStatusSm(id("Ethernet3")));
  ASSERT_TRUE(sm->ethIntfStatusSm(id("Ethernet4")));
  EXPECT_EQ(sm->ethIntfStatusSm(id("Ethernet4"))->intfStatus(), h.phy("Ethernet4"));
  // Packet access on Ethernet4 did not change, yet its transmitter must move to the new status
  // along with the tracker.
  ASSERT_TRUE(sm->cdpPamSm(id("Ethernet4")));
  EXPECT_EQ(sm->cdpPamSm(id("Ethernet4"))->ethPhyIntfStatus(), h.phy("Ethernet4"));
}

TEST_F(WholeCollection, PortChannelNotificationDecidesEveryIdAgain) {
  unannounced([&] { h.lagDir->intfStatusDel(id("Port-Channel1")); });
  // The tracker outlives its status here because the removal was not announced; the notification
  // below has to find it.
  ASSERT_TRUE(sm->ethLagIntfStatusSm(id("Port-Channel1")));
  h.lagDir->intfStatusNotifyAll();
  expectOnlyTheCheck("handleEthLagIntfStatus");
  EXPECT_FALSE(sm->ethLagIntfStatusSm(id("Port-Channel1")));
  // Destroying the tracker also withdraws its member, just as an announced removal would.
  EXPECT_FALSE(isDesired("Ethernet2"));
}

TEST_F(WholeCollection, AnotherEthernetDirectoryIsDecidedAfresh) {
  Orba::Ptr<Interface::AllEthPhyIntfStatusDir> other(new Interface::AllEthPhyIntfStatusDir("other"));
  Orba::Ptr<Interface::EthPhyIntfStatus> e1 = loosePhy("Ethernet1", 4);
  // The new directory is filled before it is handed over and differs from the old one in each way:
  // Ethernet1 has another status object, Ethernet3 is new and Ethernet4 is absent.
  other->intfStatusIs(e1);
  other->intfStatusIs(loosePhy("Ethernet3", 4));
  std::string const old = Orba::stringValue(h.phy("Ethernet1"));
  sm->ethPhyIntfStatusDirIs(other);
  EXPECT_EQ(h.traces.checks("0"), 1u);
  ASSERT_TRUE(sm->ethIntfStatusSm(id("Ethernet1")));
  EXPECT_EQ(sm->ethIntfStatusSm(id("Ethernet1"))->intfStatus(), e1);
  // Only Ethernet1 counts as a replacement. Ethernet3 had no tracker before, and Ethernet4 loses
  // its tracker without getting another.
  EXPECT_EQ(h.traces.messages("Deleted existing SM for "),
            std::vector<std::string>{"Deleted existing SM for " + old});
  EXPECT_TRUE(sm->ethIntfStatusSm(id("Ethernet3")));
  EXPECT_FALSE(sm->ethIntfStatusSm(id("Ethernet4")));
}

TEST_F(WholeCollection, BeforeInitializationOnlyTheCheckIsReported) {
  // Empties both directories quietly, so every tracker is stale and a decision, if one were made,
  // would remove it.
  unannounced([&] {
    h.phyDir->intfStatusDelAll();
    h.lagDir->intfStatusDelAll();
  });
  sm->initializedIs(false);
  h.phyDir->intfStatusNotifyAll();
  h.lagDir->intfStatusNotifyAll();
  // One failed check from each notification. The unchanged tracker counts below, 2 and 1, show
  // that nothing was decided.
  EXPECT_EQ(h.traces.checks("0"), 2u);
  EXPECT_EQ(sm->ethIntfStatusSms(), 2u);
  EXPECT_EQ(sm->ethLagIntfStatusSms(), 1u);
}

}  // namespace
