// A long run in virtual time on a large switch: random link flaps, CDP toggles, forwarding
// model and device changes, and port-channel membership changes. At intervals the agent's
// collections must match what the inputs alone say, no consistency check may have failed,
// and memory must stay flat. CDP_SOAK_FLAPS sets the number of changes (make soak: 10^6),
// CDP_RANDOM_SEED the seed.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "trace/CdpTrace.h"
#include "harness/AgentHarness.h"
#include "strand/Pkt.h"
#include "trackers/EthIntfStatusSm.h"
#include "trackers/EthLagIntfStatusSm.h"
#include "tx/CdpPamSm.h"

namespace {

using Harness::AgentHarness;
using Strand::IntfId;

constexpr int ports = 10000;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAsan = true;
#else
constexpr bool underAsan = false;
#endif
constexpr int portChannels = 100;

long numberFromEnvironment(char const* name, long otherwise) {
  char const* s = std::getenv(name);
  return s && *s ? std::strtol(s, nullptr, 0) : otherwise;
}

/// Bytes allocated and not freed (glibc's count), which no page kept mapped after a peak blurs.
std::size_t liveBytes() { return mallinfo2().uordblks; }

class Soak {
 public:
  explicit Soak(unsigned seed) : rng_(seed) {
    Cdp::Agent::cdpTrace().levelsEnabledIs(0, 1);
    h.identity();
    for (int i = 0; i < ports; ++i) {
      eths_.emplace_back("Ethernet" + std::to_string(i + 1));
      h.addPhy(eths_.back().stringValue(), pick(4) != 0, pick(3) ? 4 : 1);
      if (pick(10) < 7) h.cdpConfig->intfNamesIs(eths_.back(), true);
    }
    // Each port-channel draws its members from eight ports of its own, some shared with
    // another, so that membership settles instead of growing for the whole run.
    for (int i = 0; i < portChannels; ++i) {
      std::string const name = "Port-Channel" + std::to_string(i + 1);
      std::vector<std::string> members;
      candidates_.emplace_back();
      for (int m = 0; m < 8; ++m) {
        candidates_.back().push_back(eths_[pick(ports)]);
        if (m < 4) members.push_back(candidates_.back().back().stringValue());
      }
      lags_.push_back(h.addLag(name, 4, members));
      h.enableLag(name);
    }
    h.start();
  }

  /// One random change of the inputs; now and then virtual time moves on.
  void change() {
    IntfId const eth = eths_[pick(ports)];
    std::size_t const r = pick(100);
    if (r < 35) {
      auto const s = h.phyDir->intfStatus(eth);
      s->linkStatusIs(s->linkStatus() == Interface::linkDown ? Interface::linkUp : Interface::linkDown);
    } else if (r < 60) {
      if (std::size_t const v = pick(3); v == 2) h.cdpConfig->intfNamesDel(eth);
      else h.cdpConfig->intfNamesIs(eth, v == 1);
    } else if (r < 85) {
      std::size_t const l = pick(portChannels);
      IntfId const member = candidates_[l][pick(8)];
      if (pick(2)) lags_[l]->memberIs(member, h.phyDir->intfStatus(member));
      else lags_[l]->memberDel(member);
    } else if (r < 95) {
      h.phyDir->intfStatus(eth)->forwardingModelIs(pick(2) ? 4 : 1);
    } else if (h.allDir->intfStatus(eth)) {
      h.allDir->intfStatusDel(eth);
    } else {
      h.allDir->intfStatusIs(Orba::Ptr<Interface::IntfStatus>(new Interface::IntfStatus(eth, "")));
    }
    if (++changes_ % 100 == 0) {
      h.backend.sentClear();  // what the changes sent at once
      h.advance(static_cast<double>(pick(3)));
      // Nothing changes while time moves on: every frame went out on open packet access.
      for (auto const& f : h.backend.sent()) {
        if (frameFault_.empty() && !h.creator()->ethDevPamCollection()->intfPam(f.intfId)) {
          frameFault_ = "a frame on a port without packet access: " + f.intfId.stringValue();
        }
      }
      frames += h.backend.sent().size();
      h.backend.sentClear();  // the harness keeps no record, so that memory is the agent's
    }
  }

  /// The first difference between the agent and what the inputs say, or "".
  std::string violation() {
    std::vector<char> enabled(ports), asked(ports), desired(ports), device(ports), pam(ports);
    for (auto it = h.cdpConfig->intfNamesIteratorConst(); it; ++it) enabled[slot(it.key())] = it.value();
    for (auto it = h.allDir->intfStatusIteratorConst(); it; ++it) {
      if (it.key().stringValue().rfind("Ethernet", 0) == 0) device[slot(it.key())] = true;
    }
    for (auto const& lag : lags_) {
      for (auto mi = lag->memberIteratorConst(); mi; ++mi) {
        if (*mi) asked[slot(mi.key())] = true;
      }
    }
    auto const& sm = *h.sm();
    std::size_t trackers = 0, lagTrackers = 0, transmitters = 0;
    for (auto it = sm.ethIntfStatusSmIteratorConst(); it; ++it, ++trackers) {
      std::size_t const i = slot(it.key());
      if (!enabled[i]) return "a tracker on a port not enabled: " + it.key().stringValue();
      if ((*it)->intfStatus() != h.phyDir->intfStatus(it.key())) return "a stale tracker: " + it.key().stringValue();
    }
    for (auto it = sm.ethLagIntfStatusSmIteratorConst(); it; ++it) ++lagTrackers;
    for (auto it = h.creator()->pamDesiredIntfDir()->intfDesiredIteratorConst(); it; ++it) {
      if (it.value()) desired[slot(it.key())] = true;
    }
    for (auto it = h.creator()->ethDevPamCollection()->intfPamIteratorConst(); it; ++it) pam[slot(it.key())] = true;
    std::size_t wantTrackers = 0, wantTransmitters = 0;
    for (std::size_t i = 0; i < ports; ++i) {
      auto const phy = h.phyDir->intfStatus(eths_[i]);
      bool const wants = (enabled[i] && phy->forwardingModel() > 3) || asked[i];
      std::string const name = eths_[i].stringValue();
      if (desired[i] != wants) return (wants ? "a desired entry is missing: " : "an unexpected desired entry: ") + name;
      if (pam[i] != (wants && device[i])) return "packet access out of line with the inputs: " + name;
      wantTrackers += enabled[i] != 0;
      wantTransmitters += pam[i] != 0;
    }
    for (auto it = sm.cdpPamSmIteratorConst(); it; ++it, ++transmitters) {
      auto const& tx = **it;
      if (tx.pam() != h.creator()->ethDevPamCollection()->intfPam(it.key()) ||
          tx.ethPhyIntfStatus() != h.phyDir->intfStatus(it.key())) {
        return "a transmitter on stale inputs: " + it.key().stringValue();
      }
    }
    if (trackers != wantTrackers) return "a tracker is missing";
    if (lagTrackers != portChannels) return "a port-channel tracker is missing";
    if (transmitters != wantTransmitters) return "a transmitter is missing";
    for (auto const& r : h.traces.records()) {
      if (r.check) return "failed check " + r.message;
    }
    return frameFault_;
  }

  /// Drops the traces the harness records, to keep memory flat.
  void forget() { h.traces.clear(); }

  AgentHarness h;
  std::size_t frames = 0;  // sent in the periods

 private:
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  static std::size_t slot(IntfId id) { return std::stoul(id.stringValue().substr(8)) - 1; }

  std::mt19937_64 rng_;
  std::vector<IntfId> eths_;
  std::vector<Orba::Ptr<Interface::EthLagIntfStatus>> lags_;
  std::vector<std::vector<IntfId>> candidates_;
  long changes_ = 0;
  std::string frameFault_;
};

TEST(Soak, TenThousandPortsUnderRandomChangesStayConsistentWithFlatMemory) {
  long const total = numberFromEnvironment("CDP_SOAK_FLAPS", 50000);
  auto const seed = static_cast<unsigned>(numberFromEnvironment("CDP_RANDOM_SEED", 0x50a6));
  Soak s(seed);
  ASSERT_EQ(s.violation(), "") << "at start";
  std::size_t const pktsInUse = Strand::globalPktManager()->inUse();
  long const checkEvery = total / 20 > 0 ? total / 20 : 1;
  std::size_t warm = 0;
  for (long i = 1; i <= total; ++i) {
    s.change();
    if (i % checkEvery != 0) continue;
    ASSERT_EQ(s.violation(), "") << "seed " << seed << ", change " << i;
    s.forget();
    if (i == 2 * checkEvery) warm = liveBytes();
  }
  s.h.advance(31);
  ASSERT_EQ(s.violation(), "") << "seed " << seed << " after the last period";
  s.forget();
  EXPECT_GT(s.frames, static_cast<std::size_t>(total / 100)) << "frames went out all along";
  EXPECT_EQ(Strand::globalPktManager()->inUse(), pktsInUse);
  // Under ASan freed blocks wait in quarantine, so there its leak check at exit judges instead.
  std::size_t const end = liveBytes();
  std::printf("soak: %ld changes on %d ports, %zu frames, %zu KiB live after warm-up, %zu KiB at the end\n", total,
              ports, s.frames, warm >> 10, end >> 10);
  if (!underAsan) {
    EXPECT_LE(end, warm + (1u << 20)) << "a leak of a byte per change over a long soak shows";
  }
}

}  // namespace
