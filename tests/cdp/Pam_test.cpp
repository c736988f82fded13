// One transmitter per opened packet access, kept true to `intfPam` whatever order the
// notifications come in.
#include "cdp/CdpSmFixture.h"
#include "orba/ActivityManagerConfig.h"
#include "tx/CdpPamSm.h"

namespace {

using namespace Cdp::Agent;

/// Packet access that is not Ethernet device access.
class OtherPam : public Strand::Pam {
 public:
  // The overrides are inert: nothing to read, nothing received, nothing sent. All this class
  // brings to a test is a type that is not `EthDevPam`.
  OtherPam() : Pam("other") {}
  U32 readableCount() const override { return 0; }
  Orba::Ptr<Strand::Pkt> rxPkt() override { return nullptr; }
  bool txPkt(Orba::Ptr<Strand::Pkt> const&) override { return false; }
};

class Transmitters : public CdpTest::CdpSmFixture {
 protected:
  // Enters the packet access straight into the collection, so no desired entry is needed first.
  // Each call builds a new object, so opening a name twice replaces the entry; the returned
  // pointer lets a test check which object a transmitter holds.
  Orba::Ptr<Strand::EthDevPam> open(std::string const& name) {
    Orba::Ptr<Strand::EthDevPam> pam(new Strand::PamBackendMemory::MemoryEthDevPam(&h.backend, id(name), ""));
    pams->intfPamIs(id(name), pam);
    return pam;
  }
  // Null when the interface has no transmitter, so tests also use it as a presence check.
  Orba::Ptr<CdpPamSm> tx(std::string const& name) const { return sm->cdpPamSm(id(name)); }
};

TEST_F(Transmitters, OpenedPacketAccessGetsOneTransmitterOnItsInputsAndTheSharedClock) {
  auto e1 = h.addPhy("Ethernet1");
  h.addPhy("Ethernet2");
  auto pam = open("Ethernet1");
  ASSERT_TRUE(tx("Ethernet1"));
  EXPECT_EQ(tx("Ethernet1")->intfId(), id("Ethernet1"));
  EXPECT_EQ(tx("Ethernet1")->bridgingConfig(), h.bridging);
  EXPECT_EQ(tx("Ethernet1")->pam(), pam);
  EXPECT_EQ(tx("Ethernet1")->ethPhyIntfStatus(), e1);
  EXPECT_EQ(tx("Ethernet1")->txClock(), h.clock());
  open("Ethernet2");
  EXPECT_EQ(tx("Ethernet2")->txClock(), tx("Ethernet1")->txClock());
  EXPECT_EQ(sm->cdpPamSms(), 2u);
  EXPECT_TRUE(h.traces.has("void Cdp::Agent::CdpSm::handlePam(Strand::IntfId) intfId: Ethernet1", 8));

  h.traces.clear();
  pams->intfPamDel(id("Ethernet1"));
  EXPECT_FALSE(tx("Ethernet1"));
  // The whole list is compared, so a second deletion or one for Ethernet2 would fail here too.
  EXPECT_EQ(h.traces.messages("Delete cdpPamSm "), std::vector<std::string>{"Delete cdpPamSm Ethernet1"});
  EXPECT_EQ(h.traces.checks(), 0u);
}

TEST_F(Transmitters, AWalkMayRemoveTheTransmitterUnderItAndGoesOnWithTheNext) {
  for (char const* name : {"Ethernet1", "Ethernet2", "Ethernet10"}) {
    h.addPhy(name);
    open(name);
  }
  std::vector<std::string> removed;
  for (CdpPamSmIterator it = sm->cdpPamSmIterator(); it; ++it) {
    // The skip goes by key, so the test does not depend on where Ethernet10 falls in the walk;
    // `continue` still advances the iterator.
    if (it.key() == id("Ethernet10")) continue;
    // The returned pointer keeps the removed transmitter alive, so its id can still be read once
    // the collection has let it go.
    Orba::Ptr<CdpPamSm> const gone = sm->cdpPamSmDel(it);
    ASSERT_TRUE(gone);
    removed.push_back(gone->intfId().stringValue());
  }
  EXPECT_EQ(removed, (std::vector<std::string>{"Ethernet1", "Ethernet2"}));
  EXPECT_EQ(sm->cdpPamSms(), 1u);
  EXPECT_TRUE(tx("Ethernet10"));
}

TEST_F(Transmitters, WithoutActivityManagerConfigurationTheFirstTransmitterMakesIt) {
  Orba::Name const type = Orba::ActivityManagerConfig::fwkTypeStatic().name();
  Orba::Entity::singletonDel(type);
  h.addPhy("Ethernet1");
  h.addPhy("Ethernet2");
  open("Ethernet1");
  // Asserted before `singleton()` is called below, so that call cannot be what made the
  // configuration.
  ASSERT_TRUE(Orba::Entity::singletonExists(type));
  Orba::Ptr<Orba::Clock const> const clock = Orba::ActivityManagerConfig::singleton()->clock();
  EXPECT_NE(clock, h.clock());
  EXPECT_EQ(tx("Ethernet1")->txClock(), clock);
  // The second transmitter must find the configuration the first one made and share its clock, not
  // make another.
  open("Ethernet2");
  EXPECT_EQ(tx("Ethernet2")->txClock(), clock);
}

TEST_F(Transmitters, TrackerRemovalLeavesTheTransmitterUntilThePacketAccessCloses) {
  // Forwarding model 4 is above the limit of 3, so once enabled the interface is desired on its
  // own account.
  h.addPhy("Ethernet1", true, 4);
  h.enable("Ethernet1");
  ASSERT_TRUE(isDesired("Ethernet1"));
  open("Ethernet1");
  // Withdraws the desired entry only. The transmitter lives as long as its entry in the packet
  // access collection, which this test closes by hand.
  h.disable("Ethernet1");
  EXPECT_FALSE(isDesired("Ethernet1"));
  EXPECT_TRUE(tx("Ethernet1"));
  pams->intfPamDel(id("Ethernet1"));
  EXPECT_FALSE(tx("Ethernet1"));
}

TEST_F(Transmitters, RepeatedOpeningChangesNothingAndOtherPacketAccessReplacesTheTransmitter) {
  h.addPhy("Ethernet1");
  open("Ethernet1");
  // Holding the first transmitter keeps its address from being reused, so the later inequality
  // really shows a new object.
  Orba::Ptr<CdpPamSm> const first = tx("Ethernet1");
  // The handler runs with the packet access unchanged: the check fails once and the existing
  // transmitter stays.
  sm->handlePam(id("Ethernet1"));
  EXPECT_EQ(h.traces.checks("!cdpPamSm( intfId )"), 1u);
  EXPECT_EQ(tx("Ethernet1"), first);

  // The same check fails again, but now the packet access is a different object, so the
  // transmitter is rebuilt on it.
  auto other = open("Ethernet1");
  EXPECT_EQ(h.traces.checks("!cdpPamSm( intfId )"), 2u);
  ASSERT_TRUE(tx("Ethernet1"));
  EXPECT_NE(tx("Ethernet1"), first);
  EXPECT_EQ(tx("Ethernet1")->pam(), other);
  EXPECT_TRUE(h.traces.has("Replacing cdpPamSm Ethernet1", 9));
  EXPECT_EQ(h.traces.checks(), 2u);
}

TEST_F(Transmitters, ClosingWithoutTransmitterAndOpeningBeforeInitializationOnlyReport) {
  h.addPhy("Ethernet1");
  h.addPhy("Ethernet7");
  // Ethernet7 has a status but no packet access, so the handler takes this as a closing and finds
  // no transmitter to remove.
  sm->handlePam(id("Ethernet7"));
  EXPECT_EQ(h.traces.checks("cdpPamSm( intfId )"), 1u);
  sm->initializedIs(false);
  open("Ethernet1");
  EXPECT_EQ(h.traces.checks("initialized()"), 1u);
  EXPECT_EQ(sm->cdpPamSms(), 0u);
  // Both failed checks, one from each half of the test, must name the same handler and carry level
  // 0.
  for (auto const& r : h.traces.records()) {
    if (!r.check) continue;
    EXPECT_EQ(r.level, 0);
    EXPECT_EQ(r.file, "CdpAgent");
    EXPECT_EQ(r.function, "handlePam");
    EXPECT_GT(r.line, 0);
  }
  // A CdpSm built over packet access opened before it gives it its transmitter at once.
  Orba::Ptr<CdpSm> later = make();
  EXPECT_TRUE(later->cdpPamSm(id("Ethernet1")));
}

TEST_F(Transmitters, PacketAccessBeforeItsEthernetStatusGetsItsTransmitterWhenTheStatusComes) {
  open("Ethernet1");
  EXPECT_EQ(h.traces.checks("ethPhyIntfStatus"), 1u);
  EXPECT_FALSE(tx("Ethernet1"));
  // No transmitter was built for this opening, and its closing adds no failed check: the count
  // stays at 1.
  pams->intfPamDel(id("Ethernet1"));
  EXPECT_EQ(h.traces.checks(), 1u) << "its closing is reported no more";
  open("Ethernet1");
  EXPECT_EQ(h.traces.checks("ethPhyIntfStatus"), 2u);
  // The status alone completes the pair; the packet access is not announced again.
  auto first = h.addPhy("Ethernet1");
  ASSERT_TRUE(tx("Ethernet1"));
  EXPECT_EQ(tx("Ethernet1")->ethPhyIntfStatus(), first);
  // A transmitter built on a status that has been replaced or has gone would watch a dead link.
  auto second = h.addPhy("Ethernet1");
  ASSERT_TRUE(tx("Ethernet1"));
  EXPECT_EQ(tx("Ethernet1")->ethPhyIntfStatus(), second);
  h.phyDir->intfStatusDel(id("Ethernet1"));
  EXPECT_FALSE(tx("Ethernet1"));
  h.addPhy("Ethernet1");
  EXPECT_TRUE(tx("Ethernet1"));
  // The two failed checks are the two openings without a status. Status arrival, replacement and
  // removal add none.
  EXPECT_EQ(h.traces.checks(), 2u);
}

TEST_F(Transmitters, PacketAccessOfAnotherKindBuildsNoTransmitterAndEndsTheOldOne) {
  h.addPhy("Ethernet1");
  open("Ethernet1");
  // The entry stays occupied but its new object fails the `ethPam` check, so the old transmitter
  // must go although the interface was never closed.
  pams->intfPamIs(id("Ethernet1"), Orba::Ptr<Strand::Pam>(new OtherPam()));
  EXPECT_EQ(h.traces.checks("ethPam"), 1u);
  EXPECT_FALSE(tx("Ethernet1"));
}

TEST_F(Transmitters, AnotherCollectionIsReportedAndFollowed) {
  h.addPhy("Ethernet1");
  h.addPhy("Ethernet2");
  open("Ethernet1");
  Orba::Ptr<Interface::EthDevPamCollection> other(new Interface::EthDevPamCollection("other"));
  Orba::Ptr<Strand::EthDevPam> pam(new Strand::PamBackendMemory::MemoryEthDevPam(&h.backend, id("Ethernet2"), ""));
  // Filled before the `CdpSm` is given this collection, so Ethernet2's transmitter can only come
  // from reading what is already there.
  other->intfPamIs(id("Ethernet2"), pam);
  sm->pamCollectionIs(other);
  EXPECT_EQ(h.traces.checks("!initialized()"), 1u);
  // Ethernet1 is open only in the collection left behind.
  EXPECT_FALSE(tx("Ethernet1"));
  ASSERT_TRUE(tx("Ethernet2"));
  EXPECT_EQ(tx("Ethernet2")->pam(), pam);
}

}  // namespace
