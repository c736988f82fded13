// Faults under the transmitters, through the platform's seams: the kernel refusing sends,
// packets refused by the packet manager, a device gone under open packet access. After each,
// no crash, the other interfaces keep their schedule, the cause is said once, and the
// interface sends again once the fault is gone.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "harness/AgentHarness.h"
#include "orba/Trace.h"
#include "strand/Pkt.h"
#include "tx/wire/CdpFrame.h"

namespace {

using Harness::AgentHarness;

class SendFaults : public testing::Test {
 protected:
  SendFaults() { Orba::traceFacility("Pam").levelsEnabledIs(0, 1); }

  /// Ports Ethernet1..n, all enabled and up, the agent started; each has sent its first frame.
  void start(int n) {
    h.identity();
    for (int i = 1; i <= n; ++i) {
      names.push_back("Ethernet" + std::to_string(i));
      h.addPhy(names.back());
      h.enable(names.back());
    }
    h.start();
    h.advance(1);
    for (auto const& name : names) ASSERT_EQ(h.framesOn(name), 1u) << name;
  }
  std::size_t pamTraces(std::string const& prefix) const {
    std::size_t n = 0;
    for (auto const& r : h.traces.records()) n += r.facility == "Pam" && r.message.rfind(prefix, 0) == 0;
    return n;
  }
  /// Every frame sent so far decodes with a valid checksum.
  void expectWellFormed() const {
    for (auto const& f : h.backend.sent()) {
      auto const d = Cdp::Agent::decodeCdpFrame(f.bytes.data(), f.bytes.size());
      ASSERT_TRUE(d && d->checksumValid) << f.intfId;
    }
  }

  AgentHarness h;
  std::vector<std::string> names;
};

TEST_F(SendFaults, KernelRefusalsLeaveTheOthersOnScheduleAndHealWhenGone) {
  struct Case {
    int err;
    char const* words;
  };
  Case const cases[] = {{ENOBUFS, "No buffer space available"},
                        {ENETDOWN, "Network is down"},
                        {ENXIO, "No such device or address"},
                        {EMSGSIZE, "Message too long"}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.words);
    h.traces.clear();
    if (names.empty()) start(3);
    std::size_t const before1 = h.framesOn("Ethernet1"), before2 = h.framesOn("Ethernet2"),
                      before3 = h.framesOn("Ethernet3");
    h.backend.sendErrorIs(h.id("Ethernet2"), c.err);
    h.advance(90);
    EXPECT_EQ(h.framesOn("Ethernet1"), before1 + 3);
    EXPECT_EQ(h.framesOn("Ethernet3"), before3 + 3);
    EXPECT_EQ(h.framesOn("Ethernet2"), before2) << "refused sends are not counted as sent";
    EXPECT_EQ(h.backend.pam(h.id("Ethernet2"))->txErrors() % 3, 0u) << "one try per period";
    EXPECT_EQ(pamTraces("send on Ethernet2 failed: " + std::string(c.words)), 1u) << "said once";
    EXPECT_EQ(h.transmitters(), names) << "the transmitter stays";

    h.backend.sendErrorIs(h.id("Ethernet2"), 0);
    h.advance(30);
    EXPECT_EQ(h.framesOn("Ethernet2"), before2 + 1) << "the next period's frame goes out";
    EXPECT_EQ(pamTraces("send on Ethernet2 works again after 3 failures"), 1u);
    EXPECT_EQ(h.framesOn("Ethernet1"), before1 + 4);
    EXPECT_EQ(h.traces.checks(), 0u);
  }
  expectWellFormed();
}

TEST_F(SendFaults, PacketsRefusedAtRandomCostOnlyTheirOwnFrame) {
  start(5);
  auto const pm = Strand::globalPktManager();
  std::size_t const inUse = pm->inUse(), refused0 = pm->refused(), sent0 = h.backend.sent().size();
  h.traces.clear();
  std::mt19937 rng(7);
  constexpr int periods = 200;
  for (int p = 0; p < periods; ++p) {
    pm->refuseNextIs(rng() % 7);  // 0 to 6 of the period's five requests
    h.advance(30);
  }
  pm->refuseNextIs(0);
  std::size_t const refused = pm->refused() - refused0;
  std::size_t const sent = h.backend.sent().size() - sent0;
  EXPECT_GT(refused, 100u);
  EXPECT_EQ(sent + refused, 5u * periods) << "a refused packet costs its frame and nothing else";
  EXPECT_EQ(h.traces.count("Packet allocation failed", 0), refused) << "each said in words";
  EXPECT_EQ(pm->inUse(), inUse) << "no packet kept";
  h.advance(30);
  for (auto const& name : names) EXPECT_GT(h.frameTimes(name).back(), h.now() - 30) << name << " sends again";
  EXPECT_EQ(h.traces.checks(), 0u);
  expectWellFormed();
}

TEST_F(SendFaults, DeviceGoneUnderOpenPacketAccessThenBack) {
  start(2);
  // The device vanishes: sends fail as the kernel fails them, then the state drops its entry.
  h.backend.sendErrorIs(h.id("Ethernet1"), ENXIO);
  h.advance(60);
  EXPECT_EQ(h.framesOn("Ethernet1"), 1u);
  h.allDir->intfStatusDel(h.id("Ethernet1"));
  h.advance(60);
  EXPECT_EQ(h.transmitters(), std::vector<std::string>{"Ethernet2"});
  EXPECT_EQ(h.backend.pam(h.id("Ethernet1")), nullptr) << "packet access closed with the device";
  EXPECT_EQ(h.framesOn("Ethernet2"), 5u) << "the other port keeps its schedule";

  // A device of the same name comes back: new packet access, a frame at once.
  h.backend.sendErrorIs(h.id("Ethernet1"), 0);
  h.allDir->intfStatusIs(Orba::Ptr<Interface::IntfStatus>(new Interface::IntfStatus(h.id("Ethernet1"), "")));
  double const back = h.now();
  h.advance(31);
  auto const times = h.frameTimes("Ethernet1");
  ASSERT_EQ(times.size(), 3u);
  EXPECT_EQ(times[1], back);
  EXPECT_EQ(times[2], back + 30);
  EXPECT_EQ(pamTraces("send on Ethernet1 failed: No such device or address"), 1u);
  EXPECT_EQ(h.traces.checks(), 0u);
  expectWellFormed();
}

}  // namespace
