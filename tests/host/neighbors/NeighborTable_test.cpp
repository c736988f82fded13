// The neighbour table in virtual time: replacement, expiry, hold time 0, bounds and counters.
#include "host/neighbors/NeighborTable.h"

#include <gtest/gtest.h>

#include <string>

#include "neighbors/CdpFrameBuilder.h"

using namespace nbtest;
using host::CdpVerdict;
using host::NeighborTable;
using Strand::IntfId;

namespace {

class NeighborTableTest : public ::testing::Test {
 protected:
  // clock_ is declared before table_ and so is built first; the table's constructor is handed it
  // and needs it ready. Virtual time moves only when a test says so.
  explicit NeighborTableTest(host::NeighborBounds bounds = {})
      : clock_(new Orba::Clock("neighbors-test", Orba::Clock::Mode::virtualTime)), table_(clock_, bounds) {}

  CdpVerdict receive(char const* intf, Bytes const& f) {
    // The arrival time is the clock's present, so a test sets when a frame was heard by calling
    // advanceTo() first.
    return table_.doReceive(IntfId(intf), f.data(), f.size(), clock_->now());
  }
  void advanceTo(double t) {
    // Setting the time and running what has come due are two steps; expiries are seen only after
    // the dispatch.
    clock_->nowIs(t);
    clock_->doDispatch();
  }
  host::Neighbor const* find(char const* intf, std::string_view device, std::string_view port) const {
    // Null means not listed. The neighbour stays the table's own, so look it up again after a
    // frame or a time step that may replace or remove it.
    auto const it = table_.neighbors().find(NeighborTable::Key{IntfId(intf), device, port});
    return it == table_.neighbors().end() ? nullptr : it->second.get();
  }
  // Returns a copy, which later frames do not change. at() needs an interface that already has
  // counters.
  host::NeighborCounters countersOf(char const* intf) const { return table_.counters().at(IntfId(intf)); }

  Orba::Ptr<Orba::Clock> clock_;
  NeighborTable table_;
};

TEST_F(NeighborTableTest, EachFrameReplacesItsNeighbour) {
  receive("Ethernet1", neighborFrame("sw1", "Gi0/1", 180, tlv(0x0a, {0, 10})));
  advanceTo(30);
  receive("Ethernet1", neighborFrame("sw1", "Gi0/1", 120, textTlv(6, "WS-C2960")));
  ASSERT_EQ(table_.size(), 1u);
  host::Neighbor const* n = find("Ethernet1", "sw1", "Gi0/1");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->holdTime, 120);
  EXPECT_EQ(n->heardAt, 30);
  EXPECT_EQ(n->platform(), "WS-C2960");
  EXPECT_FALSE(n->nativeVlan) << "what the last frame left out is gone";
  // Another port, or the same on another interface, is another neighbour.
  receive("Ethernet1", neighborFrame("sw1", "Gi0/2"));
  receive("Ethernet2", neighborFrame("sw1", "Gi0/1"));
  EXPECT_EQ(table_.size(), 3u);
  EXPECT_EQ(table_.sizeOn(IntfId("Ethernet1")), 2u);
}

TEST_F(NeighborTableTest, ANeighbourGoesWhenItsHoldTimeRunsOut) {
  receive("Ethernet1", neighborFrame("sw1", "Gi0/1", 10));
  receive("Ethernet1", neighborFrame("sw2", "Gi0/1", 30));
  advanceTo(9.9);
  EXPECT_EQ(table_.size(), 2u);
  // The hold time ends exactly at heard + hold: 0 + 10 is gone at 10, though still there at 9.9.
  advanceTo(10);
  EXPECT_FALSE(find("Ethernet1", "sw1", "Gi0/1"));
  EXPECT_TRUE(find("Ethernet1", "sw2", "Gi0/1"));
  advanceTo(25);
  receive("Ethernet1", neighborFrame("sw2", "Gi0/1", 30));  // heard again: 55 now
  advanceTo(54);
  // The second frame came at 25, so the expiry first due at 30 must no longer count; 25 + 30 gives
  // 55.
  EXPECT_TRUE(find("Ethernet1", "sw2", "Gi0/1"));
  advanceTo(55);
  EXPECT_EQ(table_.size(), 0u);
  // With the table empty nothing may stay scheduled, or the clock would still name a next time.
  EXPECT_EQ(clock_->nextTime(), Orba::Clock::never);
}

TEST_F(NeighborTableTest, HoldTimeZeroRemovesAtOnce) {
  receive("Ethernet1", neighborFrame("sw1", "Gi0/1", 180));
  EXPECT_EQ(receive("Ethernet1", neighborFrame("sw1", "Gi0/1", 0)), CdpVerdict::taken);
  EXPECT_EQ(table_.size(), 0u);
  receive("Ethernet1", neighborFrame("sw9", "Gi0/9", 0));  // never listed
  EXPECT_EQ(table_.size(), 0u);
  // A frame with hold time 0 is a valid frame and counts as taken, even when it removes nothing.
  EXPECT_EQ(countersOf("Ethernet1").framesTaken, 3u);
}

TEST_F(NeighborTableTest, FramesAreCountedByWhatBecameOfThem) {
  receive("Ethernet1", neighborFrame("sw1", "Gi0/1"));
  Bytes bad = neighborFrame("sw1", "Gi0/1", 180, textTlv(6, "new platform"));
  // Turns the final "m" into "M" and leaves the checksum field as it was, so only the sum gives
  // the damage away.
  bad[bad.size() - 1] ^= 0x20;  // the checksum no longer holds
  EXPECT_EQ(receive("Ethernet1", bad), CdpVerdict::checksumError);
  // The faulty one-byte VLAN comes after a good platform TLV, so the platform has been passed
  // before the fault is found; the table must still not take it over.
  EXPECT_EQ(receive("Ethernet1", frame(cat({textTlv(1, "sw1"), textTlv(3, "Gi0/1"), textTlv(6, "new"), tlv(0x0a, {1})}))),
            CdpVerdict::malformed);
  Bytes notCdp = neighborFrame("sw1", "Gi0/1");
  notCdp[0] = 0xff;
  EXPECT_EQ(receive("Ethernet1", notCdp), CdpVerdict::notCdp);
  host::NeighborCounters const c = countersOf("Ethernet1");
  // Four frames went in, but the one that is not CDP is left out of the count: 1 taken + 1
  // checksum error + 1 malformed = 3.
  EXPECT_EQ(c.framesReceived, 3u);
  EXPECT_EQ(c.framesTaken, 1u);
  EXPECT_EQ(c.checksumErrors, 1u);
  EXPECT_EQ(c.malformed, 1u);
  EXPECT_EQ(c.overBound, 0u);
  EXPECT_EQ(find("Ethernet1", "sw1", "Gi0/1")->platform(), "") << "neither bad frame was half listed";
}

TEST_F(NeighborTableTest, TextsAndListsAreCutToTheirBounds) {
  std::string const longId(300, 'd');
  // The count field says 10 and ten entries follow, so the list is well formed and only the
  // table's bound shortens it.
  Bytes list = {0, 0, 0, 10};
  for (int i = 0; i < 10; ++i) {
    Bytes const e = ipv4Entry(10, 0, 0, static_cast<std::uint8_t>(i));
    list.insert(list.end(), e.begin(), e.end());
  }
  receive("Ethernet1", neighborFrame(longId, "Gi0/1", 180, tlv(0x02, list)));
  ASSERT_EQ(table_.size(), 1u);
  host::Neighbor const& n = *table_.neighbors().begin()->second;
  EXPECT_EQ(n.deviceId, longId.substr(0, 256));
  EXPECT_EQ(n.addresses.size(), 8u);
  EXPECT_EQ(n.addresses[7].address(), std::string("\x0a\x00\x00\x07", 4));
  EXPECT_TRUE(n.cut);
  // Both the Device-ID and the address list were cut, yet the frame adds one to overBound, not
  // two.
  EXPECT_EQ(countersOf("Ethernet1").overBound, 1u);
  // The same Device-ID up to the bound is the same neighbour.
  receive("Ethernet1", neighborFrame(longId + "more", "Gi0/1"));
  EXPECT_EQ(table_.size(), 1u);
  EXPECT_EQ(countersOf("Ethernet1").overBound, 2u);
}

class SmallNeighborTable : public NeighborTableTest {
 protected:
  // Three on each of two interfaces would be six, so a total of five lets the second interface
  // reach the overall bound before its own.
  SmallNeighborTable() : NeighborTableTest({.perInterfaceMax = 3, .totalMax = 5}) {}
};

TEST_F(SmallNeighborTable, TheNeighbourHeardLongestAgoMakesRoom) {
  for (char const* d : {"a", "b", "c"}) {
    receive("Ethernet1", neighborFrame(d, "p"));
    advanceTo(clock_->now() + 1);
  }
  // a, b and c were heard at 0, 1 and 2; hearing a again at 3 leaves b the oldest, so being listed
  // first does not decide who goes.
  receive("Ethernet1", neighborFrame("a", "p"));  // a is the newest now
  receive("Ethernet1", neighborFrame("d", "p"));
  EXPECT_FALSE(find("Ethernet1", "b", "p")) << "b was heard longest ago on Ethernet1";
  EXPECT_TRUE(find("Ethernet1", "a", "p"));
  EXPECT_EQ(table_.sizeOn(IntfId("Ethernet1")), 3u);
  EXPECT_EQ(countersOf("Ethernet1").overBound, 1u);
  // In all: five, the oldest anywhere goes.
  receive("Ethernet2", neighborFrame("x", "p"));
  receive("Ethernet2", neighborFrame("y", "p"));
  EXPECT_EQ(table_.size(), 5u);
  receive("Ethernet2", neighborFrame("z", "p"));
  EXPECT_EQ(table_.size(), 5u);
  // Ethernet2 held only two of its three, so the total bound applies and c, heard at 2, goes from
  // the other interface. The count goes to Ethernet2, where the new frame arrived.
  EXPECT_FALSE(find("Ethernet1", "c", "p"));
  EXPECT_EQ(countersOf("Ethernet2").overBound, 1u);
  // A pushed-out neighbour's expiry goes with it.
  advanceTo(1000);
  EXPECT_EQ(table_.size(), 0u);
}

TEST_F(NeighborTableTest, ForgettingAnInterfaceKeepsItsCounters) {
  receive("Ethernet1", neighborFrame("sw1", "Gi0/1"));
  receive("Ethernet2", neighborFrame("sw2", "Gi0/1"));
  // Drops that interface's neighbours only; the one on Ethernet2 stays, and the counters of
  // Ethernet1 can still be read.
  table_.doForget(IntfId("Ethernet1"));
  EXPECT_EQ(table_.size(), 1u);
  EXPECT_EQ(countersOf("Ethernet1").framesTaken, 1u);
}

}  // namespace
