// Seeded random changes to configuration, status, membership and packet access; after each
// one the CdpSm's collections and the desired directory must match a model built from the
// inputs alone. The seed comes from CDP_RANDOM_SEED, else a fixed default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "agent/CdpTrace.h"
#include "harness/AgentHarness.h"
#include "trackers/EthIntfStatusSm.h"
#include "trackers/EthLagIntfStatusSm.h"
#include "tx/CdpPamSm.h"

namespace {

using Harness::AgentHarness;
using Strand::IntfId;

constexpr U64 defaultSeed = 0x5eedc0de;
constexpr int changes = 100000;

U64 seedFromEnvironment() {
  char const* s = std::getenv("CDP_RANDOM_SEED");
  return s && *s ? std::strtoull(s, nullptr, 0) : defaultSeed;
}

enum class Op {
  intfName,
  lagName,
  phyStatus,
  phyModel,
  phyLink,
  lagStatus,
  lagModel,
  member,
  memberClear,
  device,
  openDelay,
  completeOpens,
  advance,
};

struct Change {
  Op op;
  std::string name;
  int value;
};

std::ostream& operator<<(std::ostream& os, Change const& c) {
  return os << "op " << static_cast<int>(c.op) << " on " << c.name << " value " << c.value;
}

class RandomChanges {
 public:
  explicit RandomChanges(U64 seed) : rng_(seed) {
    for (int i = 1; i <= 8; ++i) eths_.push_back("Ethernet" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) lags_.push_back("Port-Channel" + std::to_string(i));
    for (auto const& n : eths_) device(n, true);
  }

  AgentHarness h;

  /// One random change of the inputs or of the platform's packet access.
  Change apply() {
    static constexpr Op ops[] = {Op::intfName,  Op::intfName,   Op::lagName,  Op::phyStatus,     Op::phyStatus,
                                 Op::phyModel,  Op::phyModel,   Op::phyLink,  Op::lagStatus,     Op::lagModel,
                                 Op::lagModel,  Op::member,     Op::member,   Op::member,        Op::memberClear,
                                 Op::device,    Op::openDelay,  Op::completeOpens, Op::advance};
    Op const op = ops[pick(std::size(ops))];
    std::string const& eth = eths_[pick(eths_.size())];
    std::string const& lag = lags_[pick(lags_.size())];
    int const v = static_cast<int>(pick(3));
    S32 const fm = static_cast<S32>(pick(9)) - 2;  // -2 to 6
    switch (op) {
      case Op::intfName:
        if (v == 2) h.disable(eth);
        else h.enable(eth, v == 1);
        return {op, eth, v};
      case Op::lagName:
        if (v == 2) h.disableLag(lag);
        else h.enableLag(lag, v == 1);
        return {op, lag, v};
      case Op::phyStatus:
        if (v == 0) h.phyDir->intfStatusDel(IntfId(eth));
        else h.addPhy(eth, pick(2) == 0, fm);  // added, or the entity replaced
        return {op, eth, v};
      case Op::phyModel:
        if (auto s = h.phy(eth)) s->forwardingModelIs(fm);
        return {op, eth, fm};
      case Op::phyLink:
        if (auto s = h.phy(eth)) s->linkStatusIs(static_cast<S32>(v));
        return {op, eth, v};
      case Op::lagStatus:
        if (v == 0) {
          h.lagDir->intfStatusDel(IntfId(lag));
        } else {
          std::vector<std::string> members;
          for (auto const& n : eths_) {
            if (pick(4) == 0) members.push_back(n);
          }
          h.addLag(lag, fm, members);
        }
        return {op, lag, v};
      case Op::lagModel:
        if (auto s = h.lag(lag)) s->forwardingModelIs(fm);
        return {op, lag, fm};
      case Op::member:
        if (auto s = h.lag(lag)) {
          if (v == 0) s->memberDel(IntfId(eth));
          else if (v == 1) s->memberIs(IntfId(eth), h.phy(eth));  // null when it has no status
          else s->memberIs(IntfId(eth), pick(2) ? stale(eth) : nullptr);
        }
        return {op, lag + " " + eth, v};
      case Op::memberClear:
        if (auto s = h.lag(lag); s && pick(4) == 0) s->memberDelAll();
        return {op, lag, 0};
      case Op::device:
        device(eth, v != 0);
        return {op, eth, v};
      case Op::openDelay:
        h.backend.openDelayedIs(v == 0);
        return {op, "", v};
      case Op::completeOpens:
        h.backend.doCompleteOpens();
        return {op, "", 0};
      case Op::advance:
        h.advance(static_cast<double>(pick(40)));
        checkFrames();
        return {op, "", 0};
    }
    return {op, "", 0};
  }

  /// The first difference between the agent and the model, or "".
  std::string violation() const {
    Cdp::Agent::CdpSm const& sm = *h.sm();
    auto const& config = *h.cdpConfig;
    Interface::PamDesiredIntfDir const& desired = *h.creator()->pamDesiredIntfDir();
    Interface::EthDevPamCollection const& pams = *h.creator()->ethDevPamCollection();
    std::ostringstream out;
    std::size_t trackers = 0, pamCount = 0, transmitters = 0;
    for (auto const& n : eths_) {
      IntfId const id(n);
      auto const phy = h.phy(n);
      auto const tracker = sm.ethIntfStatusSm(id);
      bool const wantTracker = phy && config.intfNames(id);
      trackers += wantTracker;
      if (bool(tracker) != wantTracker) return out << n << ": tracker " << bool(tracker), out.str();
      if (tracker && tracker->intfStatus() != phy) return out << n << ": tracker on a stale status", out.str();

      bool wantDesired = wantTracker && phy->forwardingModel() > 3;
      for (auto const& l : lags_) {
        auto const lag = h.lag(l);
        if (lag && config.lagNames(IntfId(l)) && lag->member(id) && lag->forwardingModel() > 3) wantDesired = true;
      }
      if (desired.intfDesired(id) != wantDesired) return out << n << ": desired " << !wantDesired, out.str();

      auto const pam = Orba::dynamicCast<Strand::EthDevPam>(pams.intfPam(id));
      bool const served = wantDesired && h.allDir->intfStatus(id);
      if (pam && !served) return out << n << ": packet access while not served", out.str();
      if (!pam && served && h.backend.opensPending() == 0) return out << n << ": no packet access", out.str();
      pamCount += bool(pam);

      auto const tx = sm.cdpPamSm(id);
      bool const wantTx = pam && phy;
      transmitters += wantTx;
      if (bool(tx) != wantTx) return out << n << ": transmitter " << bool(tx), out.str();
      if (tx && (tx->pam() != pam || tx->ethPhyIntfStatus() != phy || tx->txClock() != h.clock() ||
                 tx->bridgingConfig() != h.bridging)) {
        return out << n << ": transmitter on stale inputs", out.str();
      }
    }
    std::size_t lagTrackers = 0;
    for (auto const& l : lags_) {
      IntfId const id(l);
      auto const lag = h.lag(l);
      auto const tracker = sm.ethLagIntfStatusSm(id);
      bool const want = lag && config.lagNames(id);
      lagTrackers += want;
      if (bool(tracker) != want) return out << l << ": tracker " << bool(tracker), out.str();
      if (tracker && tracker->ethLagIntfStatus() != lag) return out << l << ": tracker on a stale status", out.str();
      if (desired.intfDesired(id) || pams.intfPam(id)) return out << l << ": asked for itself", out.str();
    }
    if (sm.ethIntfStatusSms() != trackers || sm.ethLagIntfStatusSms() != lagTrackers ||
        desired.intfDesireds() > eths_.size() || pams.intfPams() != pamCount || sm.cdpPamSms() != transmitters) {
      return "a collection holds a key outside the model";
    }
    for (auto const& r : h.traces.records()) {
      // Packet access may open on a port-channel member whose Ethernet status has gone.
      if (r.check && r.message != "ethPhyIntfStatus") return "failed check " + r.message;
    }
    return frameFault_;
  }

 private:
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

  void device(std::string const& n, bool present) {
    if (present) h.allDir->intfStatusIs(Orba::Ptr<Interface::IntfStatus>(new Interface::IntfStatus(IntfId(n), "")));
    else h.allDir->intfStatusDel(IntfId(n));
  }

  /// A member status that the Ethernet directory no longer (or never) holds.
  Orba::Ptr<Interface::EthIntfStatus const> stale(std::string const& n) {
    Orba::Ptr<Interface::EthPhyIntfStatus> s(new Interface::EthPhyIntfStatus(IntfId(n)));
    s->forwardingModelIs(static_cast<S32>(pick(7)));
    return s;
  }

  /// Frames go out on Ethernet interfaces only; the record is dropped to keep memory flat.
  void checkFrames() {
    for (auto const& f : h.backend.sent()) {
      if (f.intfId.stringValue().rfind("Ethernet", 0) != 0) frameFault_ = "frame on " + f.intfId.stringValue();
    }
    frames_ += h.backend.sent().size();
    h.backend.sentClear();
  }

  std::mt19937_64 rng_;
  std::vector<std::string> eths_;
  std::vector<std::string> lags_;
  std::string frameFault_;

 public:
  std::size_t frames_ = 0;
};

TEST(RandomChanges, CollectionsAndDesiredDirectoryFollowTheInputs) {
  U64 const seed = seedFromEnvironment();
  RandomChanges r(seed);
  Cdp::Agent::cdpTrace().levelsEnabledIs(0, 1);
  r.h.identity();
  for (int i = 0; i < 30; ++i) r.apply();  // some state before the agent starts
  r.h.start();
  ASSERT_EQ(r.violation(), "") << "seed " << seed << " at start";
  for (int i = 0; i < changes; ++i) {
    r.h.traces.clear();
    Change const c = r.apply();
    std::string const v = r.violation();
    ASSERT_EQ(v, "") << "seed " << seed << " (CDP_RANDOM_SEED=" << seed << "), change " << i << ": " << c;
  }
  EXPECT_GT(r.frames_, 0u) << "seed " << seed;
}

}  // namespace
