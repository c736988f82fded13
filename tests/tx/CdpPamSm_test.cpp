// The per-interface transmitter on a virtual clock: when it sends, what its frames say, what
// a received frame does, and that a transmitter on its way out runs nothing.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "harness/AgentHarness.h"
#include "strand/Pkt.h"
#include "trace/CdpTrace.h"
#include "tx/CdpPamSm.h"
#include "tx/wire/CdpFrame.h"

namespace {

using namespace Cdp::Agent;
using Harness::AgentHarness;
using MemoryPam = Strand::PamBackendMemory::MemoryEthDevPam;
using Times = std::vector<double>;

// The tests compare txClockTimeMin() with this value to state that a transmitter is asking for no
// firing at all, as after link down.
constexpr double never = std::numeric_limits<double>::infinity();

class Transmitter : public ::testing::Test {
 protected:
  // The slot id is set through a free function, not through the harness, so a test that changes it
  // to 2 would otherwise leave that value behind for the next one.
  ~Transmitter() override { Fru::slotIdIs(1); }

  /// Starts the agent; `identity` gives it the worked-example identity (software "1.0-7").
  void start(bool identity = true) {
    // Tests that need a different identity prepare it themselves and call start(false), so that
    // what they set up is in place, and stays in place, when the agent starts.
    if (identity) h.identity();
    h.start();
  }
  // The pam writes into the harness backend, so whatever is sent through it shows up in
  // h.backend.sent(), which frames() reads.
  Orba::Ptr<Strand::EthDevPam> newPam(std::string const& name) { return new MemoryPam(&h.backend, h.id(name), ""); }
  /// A transmitter made as CdpSm makes one, on a new port.
  Orba::Ptr<CdpPamSm> add(std::string const& name, bool linkUp = true) {
    auto status = h.addPhy(name, linkUp);
    // The CdpSm keeps the transmitter, so callers may drop the result and it goes on sending. With
    // the link up a firing is asked for here, but the frame appears only when the clock is
    // advanced, if only by 0.
    return h.sm()->cdpPamSmIs(h.id(name), h.bridging, newPam(name), h.clock(), status);
  }
  std::vector<CdpFrameSummary> frames(std::string const& name) const {
    std::vector<CdpFrameSummary> out;
    for (auto const& f : h.backend.sent()) {
      if (f.intfId != h.id(name)) continue;
      auto s = decodeCdpFrame(f.bytes.data(), f.bytes.size());
      // A frame that does not decode fails the test without ending it and is left out of the
      // result, so later indices then no longer match the order of sending.
      EXPECT_TRUE(s) << "not a CDP frame";
      if (s) out.push_back(*s);
    }
    return out;
  }
  std::vector<std::string> versions(std::string const& name) const {
    std::vector<std::string> out;
    for (auto const& f : frames(name)) out.push_back(f.softwareVersion);
    return out;
  }
  /// Queues one arriving frame on `pam`; the test keeps no reference to it.
  static void inject(Strand::EthDevPam& pam) {
    // The local reference ends with this function. That matters to the test that compares the
    // packet manager's inUse() before and after: what is still held then is held by the queue or
    // the transmitter.
    Orba::Ptr<Strand::Pkt> p = Strand::globalPktManager()->newPkt();
    static constexpr U8 bytes[] = {0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcc, 0x02, 0, 0, 0, 0, 9, 0, 0};
    // A fatal assertion leaves only this helper, not the calling test, which would run on without
    // the packet having been queued.
    ASSERT_TRUE(p && p->dataIs(bytes, sizeof bytes));
    pam.rxPktEnqueue(p);
  }
  void fixedSystem(std::string const& rev) {
    h.entMib->fixedSystemIs(Orba::Ptr<EntityMib::FixedSystem const>(new EntityMib::FixedSystem("fixed", rev)));
  }
  // Counts the entry trace of the lookup, so clearing the traces starts the count again; compare
  // two readings only when no clear lies between them.
  std::size_t versionLookups() const { return h.traces.count("void Cdp::Agent::CdpSm::handleSoftwareVersion()"); }

  AgentHarness h;
};

// ---- when it sends

TEST_F(Transmitter, SendsAtOnceOnLinkUpThenEveryThirtySeconds) {
  start();
  auto tx = add("Ethernet1");
  EXPECT_TRUE(tx->initialized());
  EXPECT_TRUE(h.traces.has("link up Ethernet1", 8));
  EXPECT_EQ(h.framesOn("Ethernet1"), 0u) << "the first frame waits for the clock's dispatch";
  h.advance(60);
  EXPECT_EQ(h.frameTimes("Ethernet1"), (Times{0, 30, 60}));
  EXPECT_EQ(tx->txClockTimeMin(), 90);
}

TEST_F(Transmitter, EnabledInterfaceSendsThroughTheWholeAgent) {
  h.identity();
  h.addPhy("Ethernet1");
  h.addPhy("Ethernet2", /*linkUp*/ false);
  h.enable("Ethernet1");
  h.enable("Ethernet2");
  h.start();
  h.advance(60);
  EXPECT_EQ(h.frameTimes("Ethernet1"), (Times{0, 30, 60}));
  EXPECT_EQ(h.framesOn("Ethernet2"), 0u);
  auto const fs = frames("Ethernet1");
  ASSERT_FALSE(fs.empty());
  EXPECT_EQ(fs[0].portId, "Ethernet1");
  // The revision "1.0-7" is cut at its dash, so the frame says "1.0".
  EXPECT_EQ(fs[0].softwareVersion, "1.0");
  h.disable("Ethernet1");
  h.advance(60);
  EXPECT_EQ(h.framesOn("Ethernet1"), 3u) << "disabled, it stops";
}

TEST_F(Transmitter, LinkDownStopsAndLinkUpSendsAtOnceAndRestartsThePeriod) {
  start();
  auto tx = add("Ethernet1");
  h.advance(45);
  h.linkDown("Ethernet1");
  EXPECT_TRUE(h.traces.has("link down Ethernet1", 8));
  EXPECT_EQ(tx->txClockTimeMin(), never);
  h.advance(60);
  h.linkUp("Ethernet1");
  h.advance(60);
  // The period counts from link up, not from the old schedule. Frames at 0 and 30 come before the
  // link goes down at 45, the firing due at 60 never happens, and link up at 105 gives 105, 135
  // and 165.
  EXPECT_EQ(h.frameTimes("Ethernet1"), (Times{0, 30, 105, 135, 165}));
}

TEST_F(Transmitter, DownAtCreationWaitsAndAnyOtherCodeRestartsSending) {
  start();
  auto tx = add("Ethernet1", /*linkUp*/ false);
  EXPECT_TRUE(h.traces.has("link down Ethernet1", 8));
  h.advance(100);
  EXPECT_EQ(h.framesOn("Ethernet1"), 0u);
  h.phy("Ethernet1")->linkStatusIs(Interface::linkUnknown);  // not "down", so up
  h.advance(15);
  // This happens at 115 and replaces the firing due at 130. The next frame is therefore at 145,
  // and the one after that, at 175, lies beyond the end of the test at 150.
  h.phy("Ethernet1")->linkStatusIs(Interface::linkUp);  // up to up again: a frame at once
  h.advance(35);
  EXPECT_EQ(h.frameTimes("Ethernet1"), (Times{100, 115, 145}));
}

TEST_F(Transmitter, RefusedPacketIsRetriedOneIntervalLater) {
  start();
  auto tx = add("Ethernet1");
  // The refusal hits the frame due at time 0. The handler must still ask for its next firing when
  // it gets no packet, or one failed allocation would silence the interface for good.
  Strand::globalPktManager()->refuseNextIs(1);
  h.advance(60);
  EXPECT_EQ(h.traces.count("Packet allocation failed", 0), 1u);
  EXPECT_EQ(h.frameTimes("Ethernet1"), (Times{30, 60}));
  EXPECT_EQ(tx->txClockTimeMin(), 90);
}

// ---- lifecycle

TEST_F(Transmitter, TransmitterBeingDestroyedRunsNothingAndOthersGoOn) {
  start();
  add("Ethernet1");
  add("Ethernet2");
  // Holding the returned reference keeps the transmitter alive after the CdpSm has let go of it,
  // which is the state under test: callbacks can still reach an object that is on its way out.
  Orba::Ptr<CdpPamSm> tx = h.sm()->cdpPamSmDel(h.id("Ethernet1"));
  // Kept separately so that a packet can still be queued on the pam after the transmitter itself
  // is gone.
  Orba::Ptr<Strand::EthDevPam> pam = tx->pam();
  tx->isBeingDestroyedIs(true);
  h.traces.clear();
  h.advance(0);  // both firings are due now
  h.linkDown("Ethernet1");
  inject(*pam);
  EXPECT_EQ(h.framesOn("Ethernet1"), 0u);
  EXPECT_EQ(h.framesOn("Ethernet2"), 1u);
  EXPECT_FALSE(h.traces.has("link down"));
  EXPECT_FALSE(h.traces.has("Error: Received a packet"));

  tx = nullptr;
  // The one firing left is that of Ethernet2, which sent at 0 and is due again at 30.
  EXPECT_EQ(h.clock()->pending(), 1u) << "the firing goes with the transmitter";
  h.linkUp("Ethernet1");
  inject(*pam);
  h.advance(30);
  EXPECT_EQ(h.framesOn("Ethernet1"), 0u);
  EXPECT_EQ(h.frameTimes("Ethernet2"), (Times{0, 30}));
}

/// Packet access that closes while a frame is being sent, and with it the transmitter goes.
class ClosingPam : public Strand::EthDevPam {
 public:
  ClosingPam(Strand::IntfId intfId, CdpSm* sm) : EthDevPam(intfId, ""), sm_(sm) {}

 protected:
  bool doSend(Strand::Pkt const&) override {
    // Runs inside the transmitter's own handleTxClock(). The returned reference is dropped at
    // once, so the handler must keep its object alive by itself until it has finished.
    sm_->cdpPamSmDel(intfId());
    return true;
  }

 private:
  CdpSm* const sm_;
};

TEST_F(Transmitter, TransmitterRemovedWhileItSendsFinishesSafely) {
  start();
  auto status = h.addPhy("Ethernet1");
  // No reference is kept here, since one held by the test would keep the transmitter alive and
  // hide a use after its removal.
  h.sm()->cdpPamSmIs(h.id("Ethernet1"), h.bridging, new ClosingPam(h.id("Ethernet1"), h.sm()), h.clock(), status);
  h.advance(0);
  EXPECT_FALSE(h.sm()->cdpPamSm(h.id("Ethernet1")));
  EXPECT_EQ(h.clock()->pending(), 0u) << "no firing is left behind";
  h.advance(60);
  h.linkDown("Ethernet1");
  // The single entry is the firing at time 0 that removed the transmitter; the following 60
  // seconds and the link change must add none.
  EXPECT_EQ(h.traces.count("void Cdp::Agent::CdpPamSm::handleTxClock()"), 1u);
}

TEST_F(Transmitter, SecondInitializationIsRefusedAndChangesNothing) {
  start();
  auto tx = add("Ethernet1");
  h.advance(0);
  h.traces.clear();
  tx->handleInitialized();
  EXPECT_EQ(h.traces.checks("!initialized()"), 1u);
  EXPECT_FALSE(h.traces.has("link up"));
  // The frame at 0 has been sent, so 30 is the regular next time. A second initialization that
  // took effect would have moved it back to 0.
  EXPECT_EQ(tx->txClockTimeMin(), 30) << "not asked to fire at once again";
}

TEST_F(Transmitter, WithoutStatusItStaysUninitializedAndSilent) {
  start();
  auto tx = h.sm()->cdpPamSmIs(h.id("Ethernet1"), h.bridging, newPam("Ethernet1"), h.clock(), nullptr);
  // The missing status is reported by a failed check, but the object is still created and
  // returned, so its handlers have to cope with being called uninitialized.
  EXPECT_EQ(h.traces.checks("ethPhyIntfStatus()"), 1u);
  EXPECT_FALSE(tx->initialized());
  h.traces.clear();
  tx->handleTxClock();
  tx->handleLinkStatus();
  EXPECT_TRUE(h.traces.records().empty()) << "no entry trace before initialization";
  h.advance(60);
  EXPECT_EQ(h.backend.sent().size(), 0u);

  // Unlike the two handlers above, this one writes its entry trace before it looks at the
  // initialized state, hence two records instead of none.
  tx->handlePamReadable();
  auto const& r = h.traces.records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].message, "void Cdp::Agent::CdpPamSm::handlePamReadable()");
  // The expected line number is taken from the record itself, so edits that move the statement do
  // not break the test.
  EXPECT_EQ(r[1].message, "not initialized at line " + std::to_string(r[1].line));
  EXPECT_EQ(r[1].level, 8);
}

// ---- receiving

TEST_F(Transmitter, ReceivedFrameIsReportedAndDroppedWhileSendingGoesOn) {
  start();
  auto tx = add("Ethernet1");
  add("Ethernet2");
  h.advance(0);
  std::size_t const inUse = Strand::globalPktManager()->inUse();
  // Queuing the packet runs the readable handler within the same call; the clock is not advanced
  // before the results are checked.
  inject(*tx->pam());
  EXPECT_EQ(h.traces.count("Error: Received a packet", 0), 1u);
  EXPECT_EQ(h.traces.checks("0"), 1u);
  EXPECT_EQ(tx->pam()->readableCount(), 0u);
  EXPECT_EQ(Strand::globalPktManager()->inUse(), inUse) << "the packet is released";
  h.advance(30);
  EXPECT_EQ(h.frameTimes("Ethernet1"), (Times{0, 30}));
  EXPECT_EQ(h.frameTimes("Ethernet2"), (Times{0, 30}));
}

TEST_F(Transmitter, ReadableCallbackTakesAtMostOnePacketAndWarnsWhenThereIsNone) {
  start();
  auto tx = add("Ethernet1");
  h.traces.clear();
  tx->handlePamReadable();
  EXPECT_EQ(h.traces.messages(),
            (std::vector<std::string>{"void Cdp::Agent::CdpPamSm::handlePamReadable()", "pam set, no packet "}));
  EXPECT_EQ(h.traces.count("pam set, no packet ", 1), 1u);

  // With notifications off the two packets pile up in the pam. Switching them on again does not
  // make up for the missed callbacks, so the direct call below finds both waiting and must leave
  // one.
  tx->hasNotificationActiveIs(false);
  inject(*tx->pam());
  inject(*tx->pam());
  tx->hasNotificationActiveIs(true);
  EXPECT_FALSE(h.traces.has("Error: Received a packet")) << "switched off, it heard nothing";
  tx->handlePamReadable();
  EXPECT_EQ(tx->pam()->readableCount(), 1u);
  EXPECT_EQ(h.traces.count("Error: Received a packet"), 1u);

  tx->pamDel();
  h.traces.clear();
  tx->handlePamReadable();
  EXPECT_EQ(h.traces.count("no pam ", 1), 1u);
}

// ---- what a frame says

TEST_F(Transmitter, FrameCarriesInterfaceAddressAndNameAndTheSharedDeviceId) {
  start();
  add("Ethernet1");
  add("Ethernet2");
  h.advance(0);
  for (char const* name : {"Ethernet1", "Ethernet2"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(h.backend.sent().size(), 2u);
    auto const fs = frames(name);
    ASSERT_EQ(fs.size(), 1u);
    CdpFrameSummary const& f = fs[0];
    EXPECT_EQ(f.srcAddr, h.phy(name)->addr());
    EXPECT_EQ(f.portId, name);
    EXPECT_EQ(f.deviceId, "00:11:22:33:44:55");
    EXPECT_EQ(f.softwareVersion, "1.0");
    EXPECT_EQ(f.platform, "Norvik");
    EXPECT_EQ(f.hostName, "sw1");
    EXPECT_EQ(f.managementAddr, Strand::IpAddr::parse("10.0.0.1"));
    EXPECT_EQ(f.version, 2);
    EXPECT_EQ(f.ttl, 90);
    EXPECT_TRUE(f.checksumValid);
  }
  // Without this the source address checks above could pass even if both frames carried the same
  // interface's address.
  EXPECT_NE(h.phy("Ethernet1")->addr(), h.phy("Ethernet2")->addr());
  for (auto const& sent : h.backend.sent()) {
    std::vector<U8> const dst(sent.bytes.begin(), sent.bytes.begin() + 6);
    EXPECT_EQ(dst, (std::vector<U8>{0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcc}));
    // The two bytes after the addresses are the length, high byte first, and it does not count the
    // 14-byte header. Bytes 0x01 0x2c would mean 300, and the whole frame would have to be 314
    // bytes long.
    std::size_t const lengthField = std::size_t{sent.bytes[12]} << 8 | sent.bytes[13];
    EXPECT_EQ(sent.bytes.size(), 14 + lengthField) << "nothing is left behind the last TLV";
  }
}

TEST_F(Transmitter, EachFrameCarriesTheIdentityOfItsMoment) {
  start();
  add("Ethernet1");
  h.advance(0);
  h.netStatus->hostnameIs("sw2");
  h.ipStatus->ipIntfStatusIs(
      Orba::Ptr<Ip::IpIntfStatus const>(new Ip::IpIntfStatus(h.id("Management0"), *Strand::IpAddr::parse("10.9.9.9"))));
  h.advance(30);
  auto const fs = frames("Ethernet1");
  ASSERT_EQ(fs.size(), 2u);
  EXPECT_EQ(fs[1].hostName, "sw2");
  EXPECT_EQ(fs[1].managementAddr, Strand::IpAddr::parse("10.9.9.9"));
}

// With level 8 off the address is kept between frames: every kind of change must still reach
// the next frame.
TEST_F(Transmitter, ManagementAddressChangesReachTheNextFrameWithTracesOff) {
  start();
  add("Ethernet1");
  Cdp::Agent::cdpTrace().levelsEnabledIs(0, 1);
  auto entry = [&](char const* name, char const* addr) {
    return Orba::Ptr<Ip::IpIntfStatus const>(new Ip::IpIntfStatus(h.id(name), *Strand::IpAddr::parse(addr)));
  };
  Orba::Ptr<Ip::Status> other(new Ip::Status("other"));
  other->ipIntfStatusIs(entry("Management2", "10.2.2.2"));
  std::vector<std::function<void()>> const changes = {
      [] {},
      [&] { h.ipStatus->ipIntfStatusIs(entry("Management0", "10.9.9.9")); },
      [&] { h.ipStatus->ipIntfStatusDel(h.id("Management0")); },
      [&] { h.sm()->ipStatusIs(other); },
      [&] { other->ipIntfStatusIs(entry("Management1", "10.1.1.1")); },
      [&] { h.sm()->ipStatusDel(); },
  };
  // The last value is a default-constructed address held in the optional, not an empty optional:
  // without an IP status the frame still has to decode with a management address.
  std::vector<std::optional<Strand::IpAddr>> const want = {
      Strand::IpAddr::parse("10.0.0.1"), Strand::IpAddr::parse("10.9.9.9"),
      Strand::IpAddr::parse("10.0.0.1"), Strand::IpAddr::parse("10.2.2.2"),
      Strand::IpAddr::parse("10.1.1.1"), Strand::IpAddr(),
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    changes[i]();
    // The first pass collects the frame due at time 0. Each later change is made right after a
    // frame, so the next one, 30 seconds on, is the first that can show it.
    h.advance(i == 0 ? 0 : 30);
    auto const fs = frames("Ethernet1");
    ASSERT_EQ(fs.size(), i + 1);
    EXPECT_EQ(fs.back().managementAddr, want[i]) << "after change " << i;
  }
}

TEST_F(Transmitter, EntityMibFilledInLaterIsPickedUpByTheNextFrameThenKept) {
  h.identity();
  // Removing the fixed system after identity() leaves the other identity data in place but gives
  // the lookup no version, so the first frames carry an empty one.
  h.entMib->fixedSystemIs(nullptr);
  start(false);
  EXPECT_TRUE(h.traces.has("Waiting for entMib to stabilize."));
  add("Ethernet1");
  add("Ethernet2");
  h.advance(0);
  EXPECT_EQ(versions("Ethernet1"), std::vector<std::string>{""});

  // Matches the parent index of the card slot built below, which is how the lookup finds this
  // card; "3.1-2" then becomes "3.1".
  Fru::slotIdIs(2);
  Orba::Ptr<EntityMib::Card> card(new EntityMib::Card("card", "3.1-2"));
  Orba::Ptr<EntityMib::CardSlot> slot(new EntityMib::CardSlot(EntityMib::ParentIndex(2)));
  slot->cardIs(card);
  Orba::Ptr<EntityMib::Chassis> chassis(new EntityMib::Chassis("chassis"));
  chassis->cardSlotIs(slot);
  h.entMib->chassisIs(chassis);
  h.advance(30);
  EXPECT_EQ(h.sm()->softwareVersion(), "3.1");
  EXPECT_EQ(versions("Ethernet1"), (std::vector<std::string>{"", "3.1"}));
  EXPECT_EQ(versions("Ethernet2"), (std::vector<std::string>{"", "3.1"}));

  // The card is changed in place, so only a fresh lookup could notice the new revision. The
  // unchanged lookup count shows that none took place.
  card->softwareRevIs("9.9");
  std::size_t const lookups = versionLookups();
  h.advance(30);
  EXPECT_EQ(versions("Ethernet1").back(), "3.1") << "a stored version is not read again";
  EXPECT_EQ(versionLookups(), lookups);
}

TEST_F(Transmitter, VersionBeginningWithDashIsLookedUpAgainForEveryFrame) {
  h.identity();
  fixedSystem("-beta");
  start(false);
  add("Ethernet1");
  h.advance(30);
  // Cutting "-beta" at its dash leaves nothing, and an empty version counts as not yet known. That
  // is why the lookup is repeated until "2.0-1" yields "2.0".
  EXPECT_EQ(versions("Ethernet1"), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(versionLookups(), 3u) << "initialization and one per frame";
  EXPECT_EQ(h.traces.messages("Software Version"), (std::vector<std::string>(3, "Software Version ")));
  fixedSystem("2.0-1");
  h.advance(30);
  EXPECT_EQ(versions("Ethernet1").back(), "2.0");
}

// ---- re-pointing inputs

TEST_F(Transmitter, RepointingStatusOrPamRunsItsHandlerOnce) {
  start();
  auto tx = add("Ethernet1");
  h.advance(0);
  h.traces.clear();
  tx->ethPhyIntfStatusIs(h.phy("Ethernet1"));
  EXPECT_TRUE(h.traces.records().empty()) << "the same status is no change";

  Orba::Ptr<Interface::EthPhyIntfStatus> other(new Interface::EthPhyIntfStatus(h.id("Ethernet1")));
  // Set before the status is handed over, so the single handler run on re-pointing already sees
  // the link down.
  other->linkStatusIs(Interface::linkDown);
  tx->ethPhyIntfStatusIs(other);
  EXPECT_EQ(h.traces.count("link down Ethernet1"), 1u);
  EXPECT_EQ(tx->txClockTimeMin(), never);
  h.linkDown("Ethernet1");
  h.linkUp("Ethernet1");
  EXPECT_EQ(h.traces.count("link up"), 0u) << "the old status is no longer watched";
  other->linkStatusIs(Interface::linkUp);
  EXPECT_EQ(h.traces.count("link up Ethernet1"), 1u);

  Orba::Ptr<Strand::EthDevPam> oldPam = tx->pam();
  Orba::Ptr<Strand::EthDevPam> newPam = this->newPam("Ethernet1");
  // Queued before the transmitter watches this pam, so no callback announces the packet; pamIs()
  // has to look for itself.
  inject(*newPam);
  tx->pamIs(newPam);
  EXPECT_EQ(h.traces.count("Error: Received a packet"), 1u) << "the new pam is read once at once";
  EXPECT_EQ(newPam->readableCount(), 0u);
  // Link up on the new status made a frame due now. It must leave through the new pam, while the
  // old one stays at the single frame sent at time 0.
  h.advance(0);
  EXPECT_EQ(newPam->txCount(), 1u);
  EXPECT_EQ(oldPam->txCount(), 1u);
}

TEST_F(Transmitter, NewClockTakesOverAtOnceOnlyWhileTheLinkIsUp) {
  start();
  auto up = add("Ethernet1");
  auto down = add("Ethernet2", false);
  h.advance(0);
  Orba::Ptr<Orba::Clock> other(new Orba::Clock("other", Orba::Clock::Mode::virtualTime));
  // Far from the harness clock's 0, so that a time carried over from the old clock would show: the
  // next firing must be 500 + 30 = 530, not 30.
  other->nowIs(500);
  up->txClockIs(other);
  down->txClockIs(other);
  EXPECT_EQ(h.framesOn("Ethernet1"), 2u) << "a frame at once on the new clock";
  EXPECT_EQ(h.framesOn("Ethernet2"), 0u) << "nothing on a down link";
  EXPECT_EQ(up->txClockTimeMin(), 530);
  EXPECT_EQ(other->pending(), 1u);
  // Both firings must have left the old clock, or it would go on calling transmitters that now
  // follow another one.
  EXPECT_EQ(h.clock()->pending(), 0u);

  EXPECT_EQ(up->txClockDel(), other);
  EXPECT_EQ(other->pending(), 0u);
  // 600 is past the 530 asked for earlier, so a firing left on the removed clock would send a
  // third frame here.
  other->nowIs(600);
  other->doDispatch();
  h.advance(60);
  EXPECT_EQ(h.framesOn("Ethernet1"), 2u);
}

}  // namespace
