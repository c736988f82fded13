// The port-channel tracker: its members' entries in the desired directory, and the members
// that stand on their own.
#include <climits>
#include <optional>

#include "cdp/CdpSmFixture.h"
#include "trackers/EthLagIntfStatusSm.h"

namespace {

using namespace Cdp::Agent;

// The possible effects of one evaluation on one member. An entry that was there already and is
// written again counts as `entered`, not `untouched`.
enum class Write { entered, untouched, withdrawn };

/// With the member entered beforehand, what one evaluation did to it.
::testing::AssertionResult wrote(Write expected, U64 writes, bool desiredAfter) {
  // With no write the entry was left alone; with a write, the state afterwards tells which kind it
  // was. One write with the entry still there reads as `entered`.
  Write const seen = writes == 0 ? Write::untouched : desiredAfter ? Write::entered : Write::withdrawn;
  // Two checks go beyond comparing the kinds: more than one write fails even if the end state is
  // right, and `untouched` needs the entry still present, since it was entered beforehand.
  if (writes <= 1 && seen == expected && (seen != Write::untouched || desiredAfter)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << writes << " writes, desired after: " << desiredAfter;
}

/// The CdpSm's own reactors are off, so that enabling a member makes no Ethernet tracker: every
/// write seen is the port-channel tracker's.
class LagTracker : public CdpTest::CdpSmFixture {
 protected:
  void SetUp() override { sm->hasNotificationActiveIs(false); }
  Orba::Ptr<Interface::EthLagIntfStatus> lag(S32 fm, std::vector<std::string> const& members) {
    return h.addLag("Port-Channel1", fm, members);
  }
  Orba::Ptr<EthLagIntfStatusSm> track(Orba::Ptr<Interface::EthLagIntfStatus> const& s) {
    return sm->ethLagIntfStatusSmIs(s);
  }
  // Removes the tracker from the CdpSm before telling it to let go, holding it through `t`
  // meanwhile.
  void destroy() {
    Orba::Ptr<EthLagIntfStatusSm> t = sm->ethLagIntfStatusSmDel(id("Port-Channel1"));
    ASSERT_TRUE(t);
    t->doDestroy();
  }
  // Plays the part of another party that asks for these interfaces; these writes count too, so
  // callers read `writes()` afterwards.
  void enter(std::initializer_list<char const*> names) {
    for (char const* n : names) desired->intfDesiredIs(id(n), true);
  }
  /// Ethernet1 entered, then `s` tracked; entered again, then the tracker destroyed: what each did.
  void expectCreationAndDestroy(Orba::Ptr<Interface::EthLagIntfStatus> const& s, Write atCreation, Write atDestroy) {
    // Starting with the entry present makes a withdrawal visible. It is entered again before the
    // destruction because creation may have withdrawn it.
    enter({"Ethernet1"});
    U64 before = writes();
    track(s);
    EXPECT_TRUE(wrote(atCreation, writes() - before, isDesired("Ethernet1"))) << "creation";
    enter({"Ethernet1"});
    before = writes();
    destroy();
    EXPECT_TRUE(wrote(atDestroy, writes() - before, isDesired("Ethernet1"))) << "destroy";
  }
};

TEST_F(LagTracker, CreationAndDestroyFollowMembershipForwardingModelAndSelfStanding) {
  struct Row {
    // `lagFm` is the port-channel's model and `ownFm` the member's; `enabled` says whether the
    // member is itself enabled.
    S32 lagFm;
    std::optional<S32> ownFm;  // none: no Ethernet status in the directory
    bool enabled;
    Write atCreation, atDestroy;
  };
  // A member stands on its own when it is enabled and its own model is above 3. A port-channel at
  // 4 or more enters its members regardless, so self-standing shows only on letting go: {4, 5,
  // true} is spared at destruction, {5, 2, true} is withdrawn. At 3 or below creation already
  // makes that choice, and {3, 5, false} is withdrawn for want of being enabled.
  Row const rows[] = {
      {4, 0, false, Write::entered, Write::withdrawn},  // a member's own model does not matter
      {4, 5, true, Write::entered, Write::untouched},
      {5, 2, true, Write::entered, Write::withdrawn},
      {3, 5, true, Write::untouched, Write::untouched},
      {3, 5, false, Write::withdrawn, Write::withdrawn},
      {3, 3, true, Write::withdrawn, Write::withdrawn},
      // enabled, but without an Ethernet status it has no tracker of its own; destroy goes by
      // the entry's status (forwarding model 5) and spares it
      {0, std::nullopt, true, Write::withdrawn, Write::untouched},
      {-1, 4, true, Write::untouched, Write::untouched},
      {INT_MIN, 4, false, Write::withdrawn, Write::withdrawn},
  };
  for (Row const& r : rows) {
    // The -99 is only a label in failure output for a row without an Ethernet status.
    SCOPED_TRACE(testing::Message() << "lag " << r.lagFm << " own " << r.ownFm.value_or(-99) << " enabled "
                                    << r.enabled);
    // The harness is shared by all rows, so a status left by the row before would spoil the row
    // that needs none.
    h.phyDir->intfStatusDel(id("Ethernet1"));
    if (r.ownFm) h.addPhy("Ethernet1", true, *r.ownFm);
    h.enable("Ethernet1", r.enabled);
    Orba::Ptr<Interface::EthLagIntfStatus> s(new Interface::EthLagIntfStatus(id("Port-Channel1")));
    s->forwardingModelIs(r.lagFm);
    // Without a directory status the member's entry still gets one, at model 5. That gives
    // creation and destruction different things to look at, hence the different outcomes of that
    // row.
    s->memberIs(id("Ethernet1"), r.ownFm ? h.phy("Ethernet1") : loosePhy("Ethernet1", 5));
    expectCreationAndDestroy(s, r.atCreation, r.atDestroy);
    EXPECT_FALSE(isDesired("Port-Channel1")) << "never the port-channel itself";
  }
}

// Both evaluations ask whether the member stands on its own but read different status objects.
// Making the two models disagree shows which object each one uses.
TEST_F(LagTracker, HandleMemberJudgesAMemberOnTheDirectorysStatusAndDestroyOnItsEntrys) {
  // The port-channel at 3 enters nobody, so both evaluations only decide on self-standing.
  struct Row {
    S32 entryFm, directoryFm;
    Write atCreation, atDestroy;
  };
  // With {2, 5}, creation reads the directory's 5 and leaves the entry, while destruction reads
  // the entry's 2 and withdraws it. The last two rows agree on both sides and act as controls.
  Row const rows[] = {
      {2, 5, Write::untouched, Write::withdrawn},
      {5, 2, Write::withdrawn, Write::untouched},
      {5, 5, Write::untouched, Write::untouched},
      {2, 2, Write::withdrawn, Write::withdrawn},
  };
  for (Row const& r : rows) {
    SCOPED_TRACE(testing::Message() << "entry " << r.entryFm << " directory " << r.directoryFm);
    h.addPhy("Ethernet1", true, r.directoryFm);
    h.enable("Ethernet1");
    // Starts without members, because the member must be added with a status object other than the
    // directory's.
    Orba::Ptr<Interface::EthLagIntfStatus> s = lag(3, {});
    s->memberIs(id("Ethernet1"), loosePhy("Ethernet1", r.entryFm));
    expectCreationAndDestroy(s, r.atCreation, r.atDestroy);
  }
}

TEST_F(LagTracker, ForwardingModelDropWithdrawsAllButSelfStandingAndARiseEntersAllAgain) {
  // Only Ethernet1 is enabled, so only it can stand on its own; Ethernet2's model of 4 is not
  // enough.
  h.addPhy("Ethernet1", true, 5);
  h.addPhy("Ethernet2", true, 4);
  h.enable("Ethernet1");
  auto s = lag(5, {"Ethernet1", "Ethernet2"});
  track(s);
  EXPECT_TRUE(isDesired("Ethernet1") && isDesired("Ethernet2"));
  U64 const before = writes();
  s->forwardingModelIs(2);
  EXPECT_EQ(writes() - before, 1u);
  EXPECT_TRUE(isDesired("Ethernet1")) << "stands on its own";
  EXPECT_FALSE(isDesired("Ethernet2"));
  s->forwardingModelIs(5);
  // One write from the drop plus two from the rise: Ethernet1 is written again although its entry
  // never went away.
  EXPECT_EQ(writes() - before, 3u);
  EXPECT_TRUE(isDesired("Ethernet1") && isDesired("Ethernet2"));
}

TEST_F(LagTracker, MembersLeavingAndJoiningOneAtATime) {
  h.addPhy("Ethernet1", true, 5);
  h.addPhy("Ethernet2", true, 4);
  h.addPhy("Ethernet3", true, 0);
  h.enable("Ethernet1");
  auto s = lag(4, {"Ethernet1", "Ethernet2"});
  track(s);
  U64 before = writes();
  // Ethernet2 is not enabled, so nothing else asks for it once it leaves.
  s->memberDel(id("Ethernet2"));
  EXPECT_EQ(writes() - before, 1u);
  EXPECT_FALSE(isDesired("Ethernet2"));
  before = writes();
  s->memberDel(id("Ethernet1"));
  EXPECT_EQ(writes(), before) << "left to its own tracker";
  EXPECT_TRUE(isDesired("Ethernet1"));
  // Its own model of 0 plays no part in joining: the port-channel's 4 is enough to enter it.
  s->memberIs(id("Ethernet3"), h.phy("Ethernet3"));
  EXPECT_EQ(writes() - before, 1u);
  EXPECT_TRUE(isDesired("Ethernet3"));

  // Entered by hand first, so that the withdrawal caused by the empty member entry can be seen.
  enter({"Ethernet4"});
  s->memberIs(id("Ethernet4"), nullptr);
  EXPECT_FALSE(isDesired("Ethernet4")) << "an entry without a status counts as no member";
  before = writes();
  // The handler is called directly with a name that was never a member or entered. It still issues
  // a withdrawal, so `writes()` counts requests and not just real changes.
  sm->ethLagIntfStatusSm(id("Port-Channel1"))->handleMember(id("Ethernet9"));
  EXPECT_EQ(writes() - before, 1u) << "a non-member is withdrawn";
}

TEST_F(LagTracker, WholeCollectionNotificationReEvaluatesOnlyTheCurrentMembers) {
  h.addPhy("Ethernet1", true, 5);
  h.addPhy("Ethernet2", true, 4);
  h.addPhy("Ethernet3", true, 4);
  h.enable("Ethernet1");
  auto s = lag(4, {"Ethernet1", "Ethernet2", "Ethernet3"});
  Orba::Ptr<EthLagIntfStatusSm> t = track(s);
  s->memberDel(id("Ethernet3"));
  ASSERT_FALSE(isDesired("Ethernet3"));
  enter({"Ethernet3"});  // asked for by someone else since it left
  // Switched off so that Ethernet2 leaves unnoticed and its entry stays behind; switching on again
  // does not catch up on it.
  t->hasNotificationActiveIs(false);
  s->memberDel(id("Ethernet2"));  // left unannounced
  t->hasNotificationActiveIs(true);
  // Removes the remaining member's entry, so that the single write has a visible effect.
  desired->intfDesiredDel(id("Ethernet1"));
  U64 before = writes();
  // This notification names no member, so the tracker can only walk the members it finds now. It
  // cannot tell who has left and must not guess, or it would withdraw entries others have asked
  // for.
  s->memberNotifyAll();
  EXPECT_EQ(writes() - before, 1u);
  EXPECT_TRUE(isDesired("Ethernet1")) << "the one member left, entered again";
  EXPECT_TRUE(isDesired("Ethernet2") && isDesired("Ethernet3")) << "no longer members: entries stay as they were";

  s->memberIs(id("Ethernet2"), h.phy("Ethernet2"));
  // The drop already withdraws Ethernet2, and the count is taken after it. Clearing the collection
  // then withdraws Ethernet2 once more, which is the one write expected, while Ethernet1 is
  // spared.
  s->forwardingModelIs(2);
  before = writes();
  s->memberDelAll();
  EXPECT_EQ(writes() - before, 1u) << "each removal named: Ethernet2 withdrawn, Ethernet1 stands on its own";
  EXPECT_FALSE(isDesired("Ethernet2"));
  EXPECT_TRUE(isDesired("Ethernet1"));
}

TEST_F(LagTracker, DestroyWithdrawsOnlyCurrentMembers) {
  h.addPhy("Ethernet1", true, 4);
  h.addPhy("Ethernet2", true, 4);
  auto s = lag(4, {"Ethernet1", "Ethernet2"});
  // With notifications off the changes below go unnoticed, yet `doDestroy` still works, because it
  // reads the member collection at that moment.
  track(s)->hasNotificationActiveIs(false);
  s->memberDel(id("Ethernet2"));
  s->memberIs(id("Ethernet3"), nullptr);
  enter({"Ethernet3"});
  destroy();
  EXPECT_FALSE(isDesired("Ethernet1"));
  EXPECT_TRUE(isDesired("Ethernet2")) << "left unannounced: not seen";
  EXPECT_TRUE(isDesired("Ethernet3")) << "an entry without a status is no member";
}

TEST_F(LagTracker, AMemberOfTwoPortChannelsStaysWhileEitherAsks) {
  // Not enabled and at model 0, the member has no claim of its own; the two port-channels are all
  // that can hold it.
  h.addPhy("Ethernet2", true, 0);
  auto first = lag(4, {"Ethernet2"});
  track(first);
  Orba::Ptr<Interface::EthLagIntfStatus> second(new Interface::EthLagIntfStatus(id("Port-Channel2")));
  second->forwardingModelIs(4);
  second->memberIs(id("Ethernet2"), h.phy("Ethernet2"));
  // Registered under its own name, so the CdpSm holds two trackers with a member in common.
  sm->ethLagIntfStatusSmIs(second);
  // The first tracker sees its member leave, but the second still stands at 4 with that member, so
  // no withdrawal follows. When the second drops to 2 as well, the entry goes.
  first->memberDel(id("Ethernet2"));
  EXPECT_TRUE(isDesired("Ethernet2"));
  second->forwardingModelIs(2);
  EXPECT_FALSE(isDesired("Ethernet2"));
}

// A tracker let go of without being destroyed still hears its old status; what it withdraws
// must not take the request of the tracker that now holds the same port-channel.
TEST_F(LagTracker, AnOldTrackerLettingGoSparesWhatItsSuccessorAsksFor) {
  h.addPhy("Ethernet2", true, 0);
  auto first = lag(4, {"Ethernet2"});
  // This reference keeps the first tracker alive, and listening, after the CdpSm has dropped it.
  Orba::Ptr<EthLagIntfStatusSm> const old = track(first);
  ASSERT_EQ(sm->ethLagIntfStatusSmDel(id("Port-Channel1")), old);
  auto second = lag(4, {"Ethernet2"});
  track(second);
  // Heard by the old tracker only. Its successor is registered under the same port-channel name,
  // so sparing the entry depends on telling the two trackers apart and not on comparing names.
  first->memberDel(id("Ethernet2"));
  EXPECT_TRUE(isDesired("Ethernet2"));
  second->forwardingModelIs(2);
  EXPECT_FALSE(isDesired("Ethernet2"));
}

TEST_F(LagTracker, WithoutMembersNothingIsWritten) {
  auto s = lag(4, {});
  U64 const before = writes();
  // Creation, a model change each way and destruction all evaluate, but with an empty member
  // collection there is nothing to write.
  track(s);
  s->forwardingModelIs(0);
  s->forwardingModelIs(5);
  destroy();
  EXPECT_EQ(writes(), before);
}

TEST_F(LagTracker, RepointingEvaluatesTheOtherStatusAndLetsGoOfTheOld) {
  h.addPhy("Ethernet1", true, 0);
  h.addPhy("Ethernet2", true, 0);
  auto first = lag(4, {"Ethernet1"});
  Orba::Ptr<EthLagIntfStatusSm> t = track(first);
  U64 before = writes();
  // The same status again is no change, so its member is not written a second time.
  t->ethLagIntfStatusIs(first);
  EXPECT_EQ(writes(), before);
  Orba::Ptr<Interface::EthLagIntfStatus> second(new Interface::EthLagIntfStatus(id("Port-Channel1")));
  second->forwardingModelIs(4);
  second->memberIs(id("Ethernet2"), h.phy("Ethernet2"));
  // Evaluates the new status's members only. Whoever repoints a tracker cannot count on it to
  // withdraw the old status's members.
  t->ethLagIntfStatusIs(second);
  EXPECT_TRUE(isDesired("Ethernet2"));
  EXPECT_TRUE(isDesired("Ethernet1")) << "a member of the old status only is not revisited";
  before = writes();
  first->forwardingModelIs(0);
  EXPECT_EQ(writes(), before);
  EXPECT_EQ(t->ethLagIntfStatusDel(), second);
  // With no status left the id is empty, and the handler and `doDestroy` find nothing to work on.
  EXPECT_TRUE(t->intfId().empty());
  t->handleMember();
  t->doDestroy();
  EXPECT_EQ(writes(), before);
}

TEST_F(LagTracker, TracesNameEachHandlerAndTheMember) {
  h.addPhy("Ethernet1", true, 0);
  auto s = lag(4, {"Ethernet1"});
  h.traces.clear();
  track(s);
  s->memberDel(id("Ethernet1"));
  destroy();
  // Creation accounts for the first three: initialisation, the walk over all members, and the one
  // member it finds. The second line for Ethernet1 is its removal, after which destruction has no
  // member to visit.
  std::vector<std::string> const expected = {
      "void Cdp::Agent::EthLagIntfStatusSm::handleInitialized()",
      "void Cdp::Agent::EthLagIntfStatusSm::handleMember()",
      "void Cdp::Agent::EthLagIntfStatusSm::handleMember(Strand::IntfId) intfId: Ethernet1",
      "void Cdp::Agent::EthLagIntfStatusSm::handleMember(Strand::IntfId) intfId: Ethernet1",
      "void Cdp::Agent::EthLagIntfStatusSm::doDestroy()"};
  EXPECT_EQ(h.traces.messages("void Cdp::Agent::EthLagIntfStatusSm::"), expected);
  for (auto const& r : h.traces.records()) {
    if (r.message.rfind("void Cdp::Agent::EthLagIntfStatusSm::", 0) != 0) continue;
    EXPECT_EQ(r.level, 8);
    EXPECT_EQ(r.file, "CdpAgent");
    // Matches up to the opening parenthesis only, since one of the two `handleMember` overloads
    // takes an argument.
    EXPECT_NE(r.message.find("::" + r.function + "("), std::string::npos) << r.function;
  }
  EXPECT_EQ(EthLagIntfStatusSm::fwkTypeStatic().name(), "EthLagIntfStatusSm");
}

}  // namespace
