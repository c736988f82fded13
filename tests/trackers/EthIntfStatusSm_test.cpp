// The Ethernet tracker: its writes to the desired directory as the forwarding model moves.
#include <climits>

#include "cdp/CdpSmFixture.h"
#include "trackers/EthIntfStatusSm.h"
#include "trackers/EthLagIntfStatusSm.h"

namespace {

using namespace Cdp::Agent;

// Judges a tracker by two observations: how far `writes()` advances across one action, and whether
// the name is in the desired directory afterwards. The count is needed because rewriting an entry
// that is already there leaves the directory looking the same.
class EthTracker : public CdpTest::CdpSmFixture {
 protected:
  Orba::Ptr<EthIntfStatusSm> track(Orba::Ptr<Interface::EthPhyIntfStatus> const& s) { return sm->ethIntfStatusSmIs(s); }
  // Takes the tracker out of the CdpSm first and keeps it alive through `t`, so that `doDestroy`
  // runs on a tracker the CdpSm no longer lists. The ASSERT leaves only this helper; the calling
  // test goes on.
  void destroy(std::string const& name) {
    Orba::Ptr<EthIntfStatusSm> t = sm->ethIntfStatusSmDel(id(name));
    ASSERT_TRUE(t);
    t->doDestroy();
  }
};

TEST_F(EthTracker, CreationEntersAboveThreeAndNeverWithdraws) {
  struct Row {
    S32 fm;
    bool enteredBefore;
    U64 writes;
    bool desiredAfter;
  };
  // Four is the lowest model that enters. At 3 or below creation writes nothing at all, so an
  // entry made earlier by someone else stays: {3, true} ends desired with 0 writes. The extremes
  // hold the comparison to signed arithmetic.
  for (Row const r : {Row{4, false, 1, true}, Row{5, true, 1, true}, Row{INT_MAX, false, 1, true},
                      Row{3, false, 0, false}, Row{3, true, 0, true}, Row{0, true, 0, true}, Row{-1, false, 0, false},
                      Row{INT_MIN, true, 0, true}}) {
    SCOPED_TRACE(testing::Message() << "fm " << r.fm << " entered before " << r.enteredBefore);
    // The directory lives through the whole loop, so each row starts by clearing the entry the row
    // before may have left.
    desired->intfDesiredDel(id("Ethernet1"));
    if (r.enteredBefore) desired->intfDesiredIs(id("Ethernet1"), true);
    U64 const before = writes();
    track(h.addPhy("Ethernet1", true, r.fm));
    EXPECT_EQ(writes() - before, r.writes);
    EXPECT_EQ(isDesired("Ethernet1"), r.desiredAfter);
    // Without this the next row would find a tracker already registered under the name, and
    // creation would not be what is measured.
    sm->ethIntfStatusSmDel(id("Ethernet1"));
  }
}

TEST_F(EthTracker, EveryForwardingModelChangeWritesWhicheverSideItLandsOn) {
  struct Row {
    S32 from, to;
    bool desiredAfter;
  };
  // Besides the crossings between 3 and 4, some rows stay on one side: 4 to 6 enters an entry that
  // is already there, and 1 to 0 withdraws one that is not. Both still count as one write.
  for (Row const r : {Row{5, 2, false}, Row{2, 7, true}, Row{4, 6, true}, Row{1, 0, false}, Row{4, -3, false},
                      Row{-3, 4, true}, Row{3, 4, true}, Row{4, 3, false}}) {
    SCOPED_TRACE(testing::Message() << r.from << " -> " << r.to);
    auto status = h.addPhy("Ethernet1", true, r.from);
    Orba::Ptr<EthIntfStatusSm> t = track(status);
    U64 const before = writes();
    status->forwardingModelIs(r.to);
    EXPECT_EQ(writes() - before, 1u);
    EXPECT_EQ(isDesired("Ethernet1"), r.desiredAfter);
    // A change of model must not replace or drop the tracker, whatever the outcome.
    EXPECT_EQ(sm->ethIntfStatusSm(id("Ethernet1")), t);
    sm->ethIntfStatusSmDel(id("Ethernet1"));
  }
}

TEST_F(EthTracker, DestroyWithdrawsOnlyWhatItAskedFor) {
  struct Row {
    S32 fm;
    U64 writes;
    bool desiredAfter;
  };
  // At 4 the tracker asked for the entry itself, so destroying it withdraws the entry even though
  // another party entered it too. At 3 or -2 it never asked, and the other party's entry is left
  // alone.
  for (Row const r : {Row{4, 1, false}, Row{3, 0, true}, Row{-2, 0, true}}) {
    SCOPED_TRACE(testing::Message() << "fm " << r.fm);
    track(h.addPhy("Ethernet1", true, r.fm));
    desired->intfDesiredIs(id("Ethernet1"), true);  // entered by a port-channel tracker, say
    // Taken after the entry is made by hand, so that only the writes of the destruction are
    // counted.
    U64 const before = writes();
    destroy("Ethernet1");
    EXPECT_EQ(writes() - before, r.writes);
    EXPECT_EQ(isDesired("Ethernet1"), r.desiredAfter);
  }
}

TEST_F(EthTracker, AWithdrawalSparesTheEntryAPortChannelStillAsksFor) {
  // A port-channel member's own forwarding model commonly drops to 3 or below when it joins.
  enum class Action { ownModelDrops, ownTrackerGoes };
  struct Row {
    S32 lagFm;
    Action action;
    bool desiredAfter;
  };
  // A port-channel at 4 still asks for its member, so neither way of losing the member's own
  // request removes the entry. At 3 it asks for nothing, and the same two actions withdraw it.
  for (Row const r : {Row{4, Action::ownModelDrops, true}, Row{4, Action::ownTrackerGoes, true},
                      Row{3, Action::ownModelDrops, false}, Row{3, Action::ownTrackerGoes, false}}) {
    SCOPED_TRACE(testing::Message() << "port-channel " << r.lagFm << " action " << static_cast<int>(r.action));
    auto status = h.addPhy("Ethernet2", true, 4);
    h.enable("Ethernet2");
    h.addLag("Port-Channel1", r.lagFm, {"Ethernet2"});
    h.enableLag("Port-Channel1");
    // Enabling must have made both trackers, or the rows would not be testing two requests on one
    // entry.
    ASSERT_TRUE(sm->ethIntfStatusSm(id("Ethernet2")) && sm->ethLagIntfStatusSm(id("Port-Channel1")));
    ASSERT_TRUE(isDesired("Ethernet2"));
    if (r.action == Action::ownModelDrops) status->forwardingModelIs(2);
    else h.disable("Ethernet2");
    EXPECT_EQ(isDesired("Ethernet2"), r.desiredAfter);
    // Dropping both requests leaves the entry with no holder, and gives the next row a clean
    // start.
    h.disableLag("Port-Channel1");
    h.disable("Ethernet2");
    EXPECT_FALSE(isDesired("Ethernet2")) << "once nobody asks";
  }
}

TEST_F(EthTracker, AMemberKeepsSendingWhileAnotherEnabledPortChannelEntersIt) {
  // Its own forwarding model has dropped on joining; then the first port-channel lets it go.
  enum class Action { leavesTheFirst, firstDropsToThree };
  struct Row {
    bool secondEnabled;
    Action action;
  };
  // Only the second port-channel's being enabled decides the result. It has the member and a model
  // of 4 in each row, yet while it is not enabled its membership holds nothing.
  for (Row const r : {Row{true, Action::leavesTheFirst}, Row{true, Action::firstDropsToThree},
                      Row{false, Action::leavesTheFirst}, Row{false, Action::firstDropsToThree}}) {
    SCOPED_TRACE(testing::Message() << "second enabled " << r.secondEnabled << " action "
                                    << static_cast<int>(r.action));
    auto status = h.addPhy("Ethernet2", true, 4);
    h.enable("Ethernet2");
    auto first = h.addLag("Port-Channel1", 4, {"Ethernet2"});
    h.addLag("Port-Channel2", 4, {"Ethernet2"});
    h.enableLag("Port-Channel1");
    if (r.secondEnabled) h.enableLag("Port-Channel2");
    // Ends the member's own request, so that from here the port-channels alone keep the entry.
    status->forwardingModelIs(2);
    ASSERT_TRUE(isDesired("Ethernet2"));
    if (r.action == Action::leavesTheFirst) first->memberDel(id("Ethernet2"));
    else first->forwardingModelIs(3);
    EXPECT_EQ(isDesired("Ethernet2"), r.secondEnabled);
    h.disableLag("Port-Channel1");
    h.disableLag("Port-Channel2");
    EXPECT_FALSE(isDesired("Ethernet2")) << "once nobody asks";
    h.disable("Ethernet2");
  }
}

TEST_F(EthTracker, OnlyTheForwardingModelOfALiveSwitchedOnTrackerWrites) {
  auto status = h.addPhy("Ethernet1", true, 4);
  Orba::Ptr<EthIntfStatusSm> t = track(status);
  U64 const before = writes();
  // Other attributes of the same status may change without an evaluation.
  status->linkStatusIs(Interface::linkDown);
  status->addrIs(Strand::EthAddr(2, 0, 0, 0, 0, 9));
  EXPECT_EQ(writes(), before);

  // A change made while switched off is missed, not queued: switching on again writes nothing for
  // the 5, and the later change to 2 brings the total to exactly one.
  t->hasNotificationActiveIs(false);
  status->forwardingModelIs(5);
  EXPECT_EQ(writes(), before) << "switched off";
  t->hasNotificationActiveIs(true);
  status->forwardingModelIs(2);
  EXPECT_EQ(writes(), before + 1);

  // The CdpSm and `t` both hold the tracker, so both references must go before it is released.
  sm->ethIntfStatusSmDel(id("Ethernet1"));
  t = nullptr;  // released without doDestroy: the entry stays, and the reactor is gone
  EXPECT_EQ(writes(), before + 1);
  status->forwardingModelIs(6);
  EXPECT_EQ(writes(), before + 1);
  // The entry went with the change to 2. Had the released tracker still been listening, the 6
  // would have entered it again.
  EXPECT_FALSE(isDesired("Ethernet1"));
}

TEST_F(EthTracker, RepointingEvaluatesOnlyForAnotherStatus) {
  auto first = h.addPhy("Ethernet1", true, 2);
  Orba::Ptr<EthIntfStatusSm> t = track(first);
  U64 const before = writes();
  // Pointing at the status already held is no change and must not cause a second evaluation.
  t->intfStatusIs(first);
  EXPECT_EQ(writes(), before);
  // A separate status object with the same name; its model of 5 makes the one evaluation enter the
  // interface.
  auto second = CdpTest::CdpSmFixture::loosePhy("Ethernet1", 5);
  t->intfStatusIs(second);
  EXPECT_EQ(writes(), before + 1);
  EXPECT_TRUE(isDesired("Ethernet1"));
  EXPECT_EQ(t->intfStatus(), second);
  first->forwardingModelIs(1);
  EXPECT_EQ(writes(), before + 1) << "the old status is no longer watched";

  // The tracker stays usable after giving up its status: its id reads empty, and a change, a
  // direct handler call and `doDestroy` all pass without a write.
  EXPECT_EQ(t->intfStatusDel(), second);
  EXPECT_FALSE(t->intfStatus());
  EXPECT_TRUE(t->intfId().empty());
  second->forwardingModelIs(1);
  t->handleForwardingModel();
  t->doDestroy();
  EXPECT_EQ(writes(), before + 1) << "without a status there is nothing to write";
  // The second status stands at 1 here, so taking it up again writes nothing; the later change to
  // 7 supplies the one extra write.
  t->intfStatusIs(second);
  EXPECT_EQ(t->intfStatus(), second);
  second->forwardingModelIs(7);
  EXPECT_EQ(writes(), before + 2) << "a reactor made later is switched on";
}

TEST_F(EthTracker, TracesNameEachHandlerAtLevelEight) {
  auto status = h.addPhy("Ethernet1", true, 4);
  // Drops what adding the interface traced, so the list starts with the tracker's creation.
  h.traces.clear();
  track(status);
  status->forwardingModelIs(5);
  destroy("Ethernet1");
  // The forwarding-model handler appears twice: once as part of initialisation and once for the
  // change to 5. Destruction adds only its own entry.
  std::vector<std::string> const expected = {"void Cdp::Agent::EthIntfStatusSm::handleInitialized()",
                                             "void Cdp::Agent::EthIntfStatusSm::handleForwardingModel()",
                                             "void Cdp::Agent::EthIntfStatusSm::handleForwardingModel()",
                                             "void Cdp::Agent::EthIntfStatusSm::doDestroy()"};
  EXPECT_EQ(h.traces.messages("void Cdp::Agent::EthIntfStatusSm::"), expected);
  for (auto const& r : h.traces.records()) {
    // `rfind` with position 0 matches only at the start, which makes it a prefix test; other
    // classes' records are passed over.
    if (r.message.rfind("void Cdp::Agent::EthIntfStatusSm::", 0) != 0) continue;
    EXPECT_EQ(r.level, 8);
    EXPECT_EQ(r.file, "CdpAgent");
    // Ties the record's function field to the signature in its message, so the two cannot name
    // different handlers.
    EXPECT_NE(r.message.find(r.function + "()"), std::string::npos) << r.function;
  }
  EXPECT_EQ(EthIntfStatusSm::fwkTypeStatic().name(), "EthIntfStatusSm");
}

}  // namespace
