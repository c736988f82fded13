// Packet-access counters: what a send, a failure and a received frame leave behind.
#include <gtest/gtest.h>

#include <cerrno>

#include "orba/ActivityManagerConfig.h"
#include "platform/PamWatchCount.h"
#include "strand/PamBackendMemory.h"

namespace {

using Strand::IntfId;
using Strand::PamCounters;

// Slots are given out in order of first appearance: ENXIO, ENOBUFS, EIO (from the 0), EAGAIN,
// ENETDOWN. The fifth sits at errnoSlots - 2, so there are six slots and the last is the shared
// otherErrno.
TEST(PamCounters, FailuresByErrnoKeepFirstSeenOrderAndShareTheLastSlotWhenFull) {
  PamCounters c;
  c.sendFailedIs(ENXIO);
  c.sendFailedIs(ENOBUFS);
  c.sendFailedIs(ENXIO);
  c.sendFailedIs(0);
  EXPECT_EQ(c.sendFailures(), 4u);
  EXPECT_EQ(c.sendFailures(ENXIO), 2u);
  EXPECT_EQ(c.sendFailures(ENOBUFS), 1u);
  EXPECT_EQ(c.sendFailures(EIO), 1u) << "a failure without a reason counts as EIO";
  EXPECT_EQ(c.failuresByErrno()[0].err, ENXIO);
  EXPECT_EQ(c.failuresByErrno()[1].err, ENOBUFS);

  int const more[] = {EAGAIN, ENETDOWN, EMSGSIZE, EPERM, EBADF};
  // Two slots of their own are still free here, so EAGAIN and ENETDOWN take them and the other
  // three add up in the last one.
  for (int e : more) c.sendFailedIs(e);
  c.sendFailedIs(ENXIO);  // has a slot of its own
  auto const& slots = c.failuresByErrno();
  EXPECT_EQ(slots[PamCounters::errnoSlots - 2].err, ENETDOWN);
  EXPECT_EQ(slots.back().err, PamCounters::otherErrno);
  EXPECT_EQ(c.sendFailures(PamCounters::otherErrno), 3u) << "EMSGSIZE, EPERM and EBADF found no slot";
  EXPECT_EQ(c.sendFailures(ENXIO), 3u);
  EXPECT_EQ(c.sendFailures(), 10u);
  // No failure is lost when the slots run out: 3 + 1 + 1 + 1 + 1 + 3 makes the 10 of the overall
  // count.
  U64 total = 0;
  for (auto const& s : slots) total += s.count;
  EXPECT_EQ(total, c.sendFailures());
}

/// One packet access opened on the in-memory backend, on a virtual clock.
class PamCountersOnPam : public ::testing::Test, public Strand::PamBackend::Listener {
 protected:
  // The clock mode and the backend are set before the open. The open answers through pamOpened
  // before it returns, so pam is ready when a test body starts.
  PamCountersOnPam() {
    Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::virtualTime);
    Strand::pamBackendIs(&backend);
    backend.doOpen(this, e1, "", {});
  }
  // The packet access is released while its backend is still installed, and the global pointer is
  // cleared before the backend member it points to is destroyed.
  ~PamCountersOnPam() override {
    pam = nullptr;
    Strand::pamBackendIs(nullptr);
    Orba::Entity::singletonDel(Orba::ActivityManagerConfig::fwkTypeStatic().name());
  }
  void pamOpened(Orba::Ptr<Strand::EthDevPam> const& p) override { pam = p; }
  // A failed open leaves pam null, which the ASSERT_TRUE at the start of each test catches.
  void pamOpenFailed(IntfId, Orba::String8 const&) override {}
  Orba::Ptr<Strand::Pkt> frame(std::size_t len) {
    auto p = Strand::globalPktManager()->newPkt();
    p->newSharedHeadData(len);
    return p;
  }

  IntfId const e1{"Ethernet1"};
  Strand::PamBackendMemory backend;
  Orba::Ptr<Strand::EthDevPam> pam;
};

TEST_F(PamCountersOnPam, SendsFailuresAndReceivedFramesAreCounted) {
  ASSERT_TRUE(pam);
  auto const clock = Orba::ActivityManagerConfig::singleton()->clock();
  PamCounters const& c = pam->counters();
  EXPECT_EQ(c.lastSendTime(), PamCounters::never);
  clock->nowIs(12.5);
  EXPECT_TRUE(pam->txPkt(frame(100)));
  clock->nowIs(42.5);
  EXPECT_TRUE(pam->txPkt(frame(60)));
  EXPECT_EQ(c.framesSent(), 2u);
  EXPECT_EQ(c.bytesSent(), 160u);
  EXPECT_EQ(c.lastSendTime(), 42.5);

  backend.sendFailsIs(true, ENETDOWN);
  clock->nowIs(72.5);
  EXPECT_FALSE(pam->txPkt(frame(60)));
  // The backend is still set to fail with ENETDOWN, yet this counts as EINVAL: a missing packet is
  // found before the backend's error matters.
  EXPECT_FALSE(pam->txPkt(nullptr));
  backend.sendFailsIs(false);
  // The backend would accept frames again, so the EBADF below comes from the close alone. The
  // counters stay readable because pam still holds the object.
  pam->doClose();
  EXPECT_FALSE(pam->txPkt(frame(60)));
  EXPECT_EQ(c.sendFailures(ENETDOWN), 1u);
  EXPECT_EQ(c.sendFailures(EINVAL), 1u) << "no packet";
  EXPECT_EQ(c.sendFailures(EBADF), 1u) << "closed";
  EXPECT_EQ(c.framesSent(), 2u);
  EXPECT_EQ(c.lastSendTime(), 42.5) << "a failure is no send";
  EXPECT_EQ(c.lastFailureTime(), 72.5);
  EXPECT_EQ(pam->txErrors(), 3u);

  EXPECT_EQ(c.framesReceived(), 0u);
  pam->rxPktEnqueue(frame(64));
  EXPECT_EQ(c.framesReceived(), 1u);
  EXPECT_EQ(c.framesDropped(), 0u);
}


TEST_F(PamCountersOnPam, AWatcherIsToldOfTheCloseOnce) {
  ASSERT_TRUE(pam);
  // Held by a Ptr because the watcher's destructor is private, so it can't live on the stack.
  Orba::Ptr<PlatformTest::PamWatchCount> const watch(new PlatformTest::PamWatchCount(pam));
  pam->rxPktEnqueue(frame(64));
  EXPECT_EQ(watch->closes, 0);
  pam->doClose();
  pam->doClose();
  EXPECT_EQ(watch->closes, 1);
  watch->notifierIs(nullptr);
}

}  // namespace
