#include "strand/PamBackendPcap.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <vector>

#include "PcapFrames.h"
#include "TempFile.h"
#include "orba/ActivityManagerConfig.h"
#include "orba/EventLoop.h"
#include "orba/Trace.h"

using Strand::IntfId;
using Strand::PamBackendPcap;

namespace {

std::vector<std::uint8_t> frameOf(std::size_t len, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(len);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

/// Keeps what the backend answers.
struct Opener : Strand::PamBackend::Listener {
  std::vector<Orba::Ptr<Strand::EthDevPam>> opened;
  void pamOpened(Orba::Ptr<Strand::EthDevPam> const& pam) override { opened.push_back(pam); }
  void pamOpenFailed(IntfId, Orba::String8 const&) override { ADD_FAILURE() << "open failed"; }
};

struct Traces : Orba::TraceSink {
  std::vector<std::string> lines;
  void record(Orba::TraceRecord const& r) override {
    lines.push_back(std::to_string(r.level) + " " + std::string(r.message));
  }
};

/// A virtual clock for the stamps, and a backend on a fresh file.
class PamBackendPcapTest : public testing::Test {
 protected:
  PamBackendPcapTest()
      : clock(Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::virtualTime)->clock()) {}
  ~PamBackendPcapTest() override {
    Orba::Entity::singletonDel(Orba::ActivityManagerConfig::fwkTypeStatic().name());
  }

  Orba::Ptr<Strand::EthDevPam> open(PamBackendPcap& backend, char const* name, char const* device = "") {
    backend.doOpen(&opener, IntfId(name), device, {});
    return opener.opened.empty() ? nullptr : opener.opened.back();
  }
  static bool send(Strand::EthDevPam& pam, std::vector<std::uint8_t> const& bytes) {
    Orba::Ptr<Strand::Pkt> pkt = Strand::globalPktManager()->newPkt();
    return pkt->dataIs(bytes.data(), bytes.size()) && pam.txPkt(pkt);
  }

  Orba::Ptr<Orba::Clock> clock;
  TempFile file{"frames.pcap"};
  Opener opener;
};

TEST_F(PamBackendPcapTest, sentFramesReadBackWithLoopTimesAndBytes) {
  struct Case {
    double seconds;
    long wantSeconds;
    long wantMicros;
    std::size_t len;
  };
  Case const cases[] = {
      {0.0, 0, 0, 60},
      {1.5, 1, 500000, 14},
      {2.0000004, 2, 0, 100},
      {3.9999996, 4, 0, 1},  // rounds up into the next second
      {60.000001, 60, 1, Strand::Pkt::capacity},
  };
  {
    PamBackendPcap backend(file.path());
    auto const pam = open(backend, "Ethernet1");
    ASSERT_TRUE(pam);
    std::uint8_t first = 0;
    for (Case const& c : cases) {
      clock->nowIs(c.seconds);
      EXPECT_TRUE(send(*pam, frameOf(c.len, first++)));
    }
    EXPECT_EQ(backend.frames(), std::size(cases));
  }
  int linkType = -1;
  auto const frames = readPcap(file.path(), &linkType);
  EXPECT_EQ(linkType, DLT_EN10MB);
  ASSERT_EQ(frames.size(), std::size(cases));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Case const& c = cases[i];
    EXPECT_EQ(frames[i].seconds, c.wantSeconds) << c.seconds;
    EXPECT_EQ(frames[i].micros, c.wantMicros) << c.seconds;
    EXPECT_EQ(frames[i].length, c.len);
    EXPECT_EQ(frames[i].data, frameOf(c.len, static_cast<std::uint8_t>(i)));
  }
}

TEST_F(PamBackendPcapTest, framesAreInTheFileAtEveryLoopTurnEndAndWhenTheBackendGoes) {
  Orba::EventLoop loop;
  std::size_t written = 0;
  {
    PamBackendPcap backend(file.path());  // flushed by the process's loop
    auto const pam = open(backend, "Ethernet1");
    for (std::size_t turn = 1; turn <= 3; ++turn) {
      for (int i = 0; i < 2; ++i) ASSERT_TRUE(send(*pam, frameOf(64, 0)));
      written += 2;
      EXPECT_LT(readPcap(file.path()).size(), written) << "one write per frame";
      loop.run(clock->now() + 1);
      EXPECT_EQ(readPcap(file.path()).size(), written) << "turn " << turn;
    }
    ASSERT_TRUE(send(*pam, frameOf(64, 1)));
    ++written;
  }
  EXPECT_EQ(readPcap(file.path()).size(), written) << "the last frames are not lost at exit";
}

TEST_F(PamBackendPcapTest, aFrameBeyondTheSnapLengthIsCutButKeepsItsLength) {
  std::size_t const len = PamBackendPcap::snapLength + 100;
  PamBackendPcap(file.path()).doWrite(IntfId("Ethernet1"), 0, frameOf(len, 7).data(), len);
  auto const frames = readPcap(file.path());
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].capturedLength, std::size_t{PamBackendPcap::snapLength});
  EXPECT_EQ(frames[0].length, len);
}

TEST_F(PamBackendPcapTest, everyInterfaceOpensWithOrWithoutADevice) {
  PamBackendPcap backend(file.path());
  EXPECT_TRUE(backend.needsNoDevice());
  auto const a = open(backend, "Ethernet1");
  auto const b = open(backend, "Ethernet2", "veth0");
  ASSERT_EQ(opener.opened.size(), 2U);
  EXPECT_EQ(a->intfId(), IntfId("Ethernet1"));
  EXPECT_EQ(b->deviceName(), "veth0");
  std::vector<IntfId> seen;
  backend.observerIs([&](IntfId id, double, U8 const*, std::size_t) { seen.push_back(id); });
  send(*b, frameOf(60, 0));
  send(*a, frameOf(60, 0));
  EXPECT_EQ(seen, (std::vector<IntfId>{IntfId("Ethernet2"), IntfId("Ethernet1")}));
}

TEST_F(PamBackendPcapTest, closedOrOrphanedAccessWritesNothing) {
  Orba::Ptr<Strand::EthDevPam> orphan;
  {
    PamBackendPcap backend(file.path());
    auto const closed = open(backend, "Ethernet1");
    orphan = open(backend, "Ethernet2");
    closed->doClose();
    EXPECT_FALSE(send(*closed, frameOf(60, 0)));
    EXPECT_EQ(backend.frames(), 0U);
  }
  EXPECT_FALSE(send(*orphan, frameOf(60, 0))) << "the backend has gone";
  EXPECT_EQ(orphan->txErrors(), 1U);
  EXPECT_TRUE(readPcap(file.path()).empty());
}

TEST_F(PamBackendPcapTest, failuresNameTheFileAndTheReason) {
  std::string const missingDir = testing::TempDir() + "/no-such-dir/out.pcap";
  try {
    PamBackendPcap backend(missingDir);
    ADD_FAILURE() << "opened " << missingDir;
  } catch (std::runtime_error const& e) {
    EXPECT_EQ(std::string(e.what()), missingDir + ": cannot write: No such file or directory");
  }
  Traces traces;
  Orba::traceSinkIs(&traces);
  PamBackendPcap full("/dev/full");
  auto const pam = open(full, "Ethernet1");
  EXPECT_FALSE(send(*pam, frameOf(60, 0)));
  full.doFlush();
  EXPECT_FALSE(send(*pam, frameOf(60, 0)));
  full.doFlush();
  Orba::traceSinkIs(nullptr);
  EXPECT_EQ(traces.lines, std::vector<std::string>{"0 /dev/full: cannot write: No space left on device"})
      << "a run of failures is reported once";
  EXPECT_EQ(pam->txErrors(), 2U);
}

TEST_F(PamBackendPcapTest, tsharkReadsTheFile) {
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tshark is not on PATH; install Debian's tshark to run this check";
  }
  {
    PamBackendPcap backend(file.path());
    backend.doWrite(IntfId("Ethernet1"), 0.25, frameOf(60, 0).data(), 60);
    backend.doWrite(IntfId("Ethernet1"), 1.75, frameOf(1514, 0).data(), 1514);
  }
  EXPECT_EQ(commandOutput("tshark -r '" + file.path() +
                          "' -T fields -e frame.len -e frame.time_epoch 2>/dev/null"),
            "60\t0.250000000\n1514\t1.750000000\n");
}

}  // namespace
