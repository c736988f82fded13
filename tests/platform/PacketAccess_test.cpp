// Packets, the Internet checksum, and the packet-access and interface-status managers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "interface/EthDevPamManager.h"
#include "interface/IntfStatusManager.h"
#include "orba/ActivityManagerConfig.h"
#include "strand/IpChecksum.h"
#include "strand/PamBackendMemory.h"

namespace {

using Strand::IntfId;

// The four words sum to 0x2DDF0, and folding the carry gives 0xDDF0 + 2 = 0xDDF2, whose complement
// is the expected value. Empty input sums to zero and so yields 0xFFFF.
TEST(Checksum, Rfc1071) {
  struct Case {
    std::vector<U8> bytes;
    U16 expected;
  };
  std::vector<Case> const cases = {
      {{}, 0xFFFF},
      {{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, static_cast<U16>(~0xDDF2)},  // RFC 1071's example sum
      {{0xAB}, static_cast<U16>(~0xAB00)},                                            // odd: high byte of a word
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0x0000},
  };
  for (auto const& c : cases) EXPECT_EQ(Strand::ipChecksumCalc(c.bytes.data(), c.bytes.size()).value(), c.expected);
  // RFC 1071's example again, at every offset and with a partial sum carried in.
  std::vector<U8> const example = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
  // The first two words travel in the initial value, 0x0001 + 0xF203 = 0xF204, and the remaining
  // four bytes are read from offset 4, so both ways of feeding the sum must add up alike.
  EXPECT_EQ(Strand::ipChecksumCalc(example.data() + 4, 4, 0x0001 + 0xF203).value(), static_cast<U16>(~0xDDF2));
  // With no bytes left, the result comes from the initial value alone. 0x1DDF1 is wider than 16
  // bits and must still be folded: 0xDDF1 + 1 = 0xDDF2.
  EXPECT_EQ(Strand::ipChecksumCalc(example.data(), 0, 0x1DDF1).value(), static_cast<U16>(~0xDDF2));
}

/// The plain definition: big-endian byte pairs, the odd last byte high, carries folded.
U16 bytePairChecksum(U8 const* p, std::size_t length, U32 initial) {
  // Sixty-four bits wide because the random test passes 0xFFFFFFFF as the initial value, and
  // adding one more word to that would overflow 32 bits.
  U64 sum = initial;
  std::size_t i = 0;
  // Written as i + 1 < length because length is unsigned: length - 1 would wrap to a huge number
  // for empty input.
  for (; i + 1 < length; i += 2) sum += static_cast<U32>(p[i] << 8 | p[i + 1]);
  if (i < length) sum += static_cast<U32>(p[i] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<U16>(~sum & 0xFFFF);
}

TEST(Checksum, WordWideSumAgreesWithTheBytePairSumOnRandomData) {
  // The fixed seed makes a failure repeat with the same lengths, offsets and bytes.
  std::mt19937 random(20261224);
  // The largest offset, 7, plus the largest length, 1529, reaches 1536, which stays within the
  // buffer.
  std::vector<U8> buf(1600);
  for (int round = 0; round < 20000; ++round) {
    std::size_t const len = random() % 1530;
    std::size_t const offset = random() % 8;  // unaligned starts too
    // Runs of 0xFF and 0x00 make the carries and the two zeros of one's complement likely.
    int const kind = round % 3;
    for (std::size_t i = 0; i < len; ++i) {
      buf[offset + i] = kind == 0 ? static_cast<U8>(random()) : kind == 1 ? (random() % 16 ? 0xFF : 0) : 0;
    }
    // 0 and 0xFFFF are the two zeros, 0x10000 needs one fold, and 0xFFFFFFFF needs two: 0xFFFF +
    // 0xFFFF = 0x1FFFE, then 0xFFFE + 1 = 0xFFFF.
    U32 const initials[] = {0, 1, 0xFFFF, 0x10000, 0xFFFFFFFF, static_cast<U32>(random())};
    U32 const initial = initials[random() % std::size(initials)];
    ASSERT_EQ(Strand::ipChecksumCalc(buf.data() + offset, len, initial).value(),
              bytePairChecksum(buf.data() + offset, len, initial))
        << "length " << len << ", offset " << offset << ", initial " << initial;
  }
}

// Partial sums of the pieces, an odd-offset piece byte-swapped, join to the sum of the whole.
TEST(Checksum, PiecesJoinToTheWhole) {
  std::mt19937 random(1071);
  std::vector<U8> buf(600);
  for (int round = 0; round < 5000; ++round) {
    std::size_t const len = random() % buf.size();
    for (std::size_t i = 0; i < len; ++i) buf[i] = round % 2 ? static_cast<U8>(random()) : (random() % 8 ? 0xFF : 0);
    U16 joined = 0;
    for (std::size_t at = 0; at < len;) {
      // Pieces are 1 to 40 bytes long, cut to what remains. An odd length moves the next piece to
      // an offset of the other parity, so both branches below get used.
      std::size_t const n = std::min<std::size_t>(len - at, 1 + random() % 40);
      U16 const piece = Strand::ipChecksumSum(buf.data() + at, n);
      // A piece at an odd offset pairs its bytes the other way round. For 12 34 56 cut after one
      // byte, the sums are 0x1200 and 0x3456; swapped, the second is 0x5634, and the total 0x6834
      // equals 0x1234 + 0x5600.
      joined = Strand::ipChecksumAdd(joined, at % 2 ? Strand::ipChecksumSwapped(piece) : piece);
      at += n;
    }
    ASSERT_EQ(static_cast<U16>(~joined), Strand::ipChecksumCalc(buf.data(), len).value()) << "length " << len;
  }
}

TEST(Pkt, PoolReusesAndRefusesOnRequest) {
  auto pm = Strand::globalPktManager();
  // The pool is shared by the whole process, so the test compares with this starting count instead
  // of assuming an empty pool.
  std::size_t const allocated = pm->allocated();
  U8* first;
  {
    auto p = pm->newPkt();
    ASSERT_TRUE(p);
    first = p->newSharedHeadData(512);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p->len(), 512u);
    p->delSharedTailData(500);
    EXPECT_EQ(p->len(), 12u);
    EXPECT_EQ(p->data(), first);
  }
  {
    auto p = pm->newPkt();
    EXPECT_EQ(p->len(), 0u) << "a reused packet starts empty";
    // At most one packet was allocated for both blocks, as the second takes back what the first
    // released. Nothing is added if the pool already had a spare one.
    EXPECT_LE(pm->allocated(), allocated + 1);
  }
  pm->refuseNextIs(1);
  EXPECT_FALSE(pm->newPkt());
  EXPECT_TRUE(pm->newPkt());
}

/// Desired directory, device directory, collection and the manager over them.
class PamManagerTest : public ::testing::Test {
 protected:
  PamManagerTest() { Strand::pamBackendIs(&backend); }
  ~PamManagerTest() override {
    // The manager goes while the backend is still registered, because its destruction closes the
    // open packet accesses. The backend is unregistered afterwards, before the member itself is
    // destroyed.
    manager = nullptr;
    Strand::pamBackendIs(nullptr);
  }
  // Kept apart from the constructor so that a test can fill the directories first and check that
  // entries already present are acted on.
  void start() {
    manager = new Interface::EthDevPamManager(desired, pams, devices);
    manager->handleInitialized();
    manager->hasNotificationActiveIs(true);
  }
  // Calling this again for the same name puts a new status object in place of the old one, which
  // the manager sees as a change of the interface.
  void device(char const* name, char const* dev = "") {
    devices->intfStatusIs(Orba::Ptr<Interface::IntfStatus>(new Interface::IntfStatus(IntfId(name), dev)));
  }
  Strand::PamBackendMemory backend;
  Orba::Ptr<Interface::PamDesiredIntfDir> desired{new Interface::PamDesiredIntfDir("d")};
  Orba::Ptr<Interface::DeviceIntfStatusDir> devices{new Interface::DeviceIntfStatusDir("s")};
  Orba::Ptr<Interface::EthDevPamCollection> pams{new Interface::EthDevPamCollection("c")};
  Orba::Ptr<Interface::EthDevPamManager> manager;
};

TEST_F(PamManagerTest, OpensDesiredInterfacesWithADeviceAndClosesOnWithdrawal) {
  IntfId const e1("Ethernet1"), e2("Ethernet2");
  device("Ethernet1");
  desired->intfDesiredIs(e1, true);
  desired->intfDesiredIs(e2, true);  // no device status yet
  start();
  EXPECT_TRUE(pams->intfPam(e1));
  EXPECT_FALSE(pams->intfPam(e2));
  device("Ethernet2");
  EXPECT_TRUE(pams->intfPam(e2)) << "opened once its device status arrives";
  // Holding a reference keeps the object alive after the collection drops it, so that closed() can
  // still be asked.
  auto pam = backend.pam(e1);
  desired->intfDesiredDel(e1);
  EXPECT_FALSE(pams->intfPam(e1));
  EXPECT_TRUE(pam->closed());
}

TEST_F(PamManagerTest, SettingsReachOpenPacketAccessAndLaterOnes) {
  IntfId const e1("Ethernet1"), e2("Ethernet2");
  device("Ethernet1");
  device("Ethernet2");
  desired->intfDesiredIs(e1, true);
  start();
  Strand::SockFilter const insn[] = {{6, 0, 0, 0}};
  manager->filterProgramIs({1, insn});
  EXPECT_TRUE(backend.pam(e1)->settings().hasFilter);
  desired->intfDesiredIs(e2, true);
  EXPECT_TRUE(backend.pam(e2)->settings().hasFilter);
}

TEST_F(PamManagerTest, DelayedOpenWithdrawnMeanwhileIsCancelledAndRefusedOpenRetriedOnChange) {
  IntfId const e1("Ethernet1"), e2("Ethernet2");
  device("Ethernet1");
  device("Ethernet2");
  start();
  // Delayed opens stay pending, which leaves room for the withdrawal to arrive before the answer.
  backend.openDelayedIs(true);
  desired->intfDesiredIs(e1, true);
  EXPECT_EQ(backend.opensPending(), 1u);
  desired->intfDesiredDel(e1);
  EXPECT_EQ(backend.opensPending(), 0u);
  backend.openDelayedIs(false);

  backend.refusedIs(e2, true);
  desired->intfDesiredIs(e2, true);
  EXPECT_FALSE(pams->intfPam(e2));
  EXPECT_EQ(manager->openFailures(), 1u);
  backend.refusedIs(e2, false);
  device("Ethernet2", "eth2");  // a change of the interface tries again
  EXPECT_TRUE(pams->intfPam(e2));
}

TEST_F(PamManagerTest, DestroyingTheManagerUnpublishesAndCloses) {
  IntfId const e1("Ethernet1");
  device("Ethernet1");
  desired->intfDesiredIs(e1, true);
  start();
  auto pam = backend.pam(e1);
  manager = nullptr;
  EXPECT_EQ(pams->intfPams(), 0u);
  EXPECT_TRUE(pam->closed());
}

TEST(IntfStatusManager, DeviceNamesComeFromTheLocalDirectoryFirst) {
  Orba::Ptr<Interface::AllIntfStatusDir> all(new Interface::AllIntfStatusDir("all"));
  Orba::Ptr<Interface::AllIntfStatusLocalDir> local(new Interface::AllIntfStatusLocalDir("local"));
  Orba::Ptr<Interface::DeviceIntfStatusDir> devices(new Interface::DeviceIntfStatusDir("dev"));
  IntfId const e1("Ethernet1"), e2("Ethernet2");
  all->intfStatusIs(Orba::Ptr<Interface::IntfStatus>(new Interface::IntfStatus(e1, "eth1")));
  Orba::Ptr<Interface::IntfStatusManager> m(
      new Interface::IntfStatusManager(nullptr, all, local, devices, nullptr, nullptr));
  m->hasNotificationActiveIs(true);
  EXPECT_EQ(devices->intfStatus(e1)->deviceName(), "eth1");
  local->intfStatusIs(Orba::Ptr<Interface::IntfStatus>(new Interface::IntfStatus(e1, "veth1")));
  EXPECT_EQ(devices->intfStatus(e1)->deviceName(), "veth1");
  all->intfStatusIs(Orba::Ptr<Interface::IntfStatus>(new Interface::IntfStatus(e2, "")));
  EXPECT_TRUE(devices->intfStatus(e2));
  // The local directory still holds e1 here, yet the device entry goes: presence follows the first
  // directory, while the local one takes precedence for the name.
  all->intfStatusDel(e1);
  EXPECT_FALSE(devices->intfStatus(e1));
}

}  // namespace
