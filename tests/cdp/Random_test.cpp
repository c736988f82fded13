// Seeded random changes to configuration, status, membership and packet access; after each
// one the CdpSm's collections and the desired directory must match a model built from the
// inputs alone, with one exception kept by `unsettle()`. The seed comes from CDP_RANDOM_SEED,
// else a fixed default.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>

#include "trace/CdpTrace.h"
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
  notifyAll,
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

/// What the inputs alone say, per interface of the test's universe (found by interned index).
struct Model {
  struct Eth {
    Interface::EthPhyIntfStatus const* phy = nullptr;
    bool enabled = false;
    bool device = false;
    bool askedByPortChannel = false;
    bool desired = false;  // what the directory holds
    Strand::Pam const* pam = nullptr;
    bool wantsTracker() const { return phy && enabled; }
    bool standsOnItsOwn() const { return wantsTracker() && phy->forwardingModel() > 3; }
    bool wantsDesired() const { return standsOnItsOwn() || askedByPortChannel; }
  };
  struct Lag {
    Interface::EthLagIntfStatus const* status = nullptr;
    bool enabled = false;
    bool wantsTracker() const { return status && enabled; }
  };
  static inline std::vector<int> slots;  // interned index -> position, per kind by sign
  static void universe(std::vector<IntfId> const& eths, std::vector<IntfId> const& lags) {
    for (std::size_t i = 0; i < eths.size(); ++i) slot(eths[i]) = static_cast<int>(i) + 1;
    for (std::size_t i = 0; i < lags.size(); ++i) slot(lags[i]) = -static_cast<int>(i) - 1;
  }
  static int& slot(IntfId id) {
    if (slots.size() <= id.index()) slots.resize(id.index() + 1, 0);
    return slots[id.index()];
  }
  static int slotOf(IntfId id) { return id.index() < slots.size() ? slots[id.index()] : 0; }

  Eth* findEth(IntfId id) {
    int const s = slotOf(id);
    return s > 0 ? &eths[static_cast<std::size_t>(s - 1)] : nullptr;
  }
  Eth const* findEth(IntfId id) const { return const_cast<Model*>(this)->findEth(id); }
  std::size_t ethSlot(IntfId id) const { return static_cast<std::size_t>(slotOf(id) - 1); }
  Lag const* findLag(IntfId id) const {
    int const s = slotOf(id);
    return s < 0 ? &lags[static_cast<std::size_t>(-s - 1)] : nullptr;
  }
  Eth& eth(IntfId id) {
    if (Eth* e = findEth(id)) return *e;
    inUniverse = false;
    return spareEth;
  }
  Lag& lag(IntfId id) {
    if (Lag const* l = findLag(id)) return const_cast<Lag&>(*l);
    inUniverse = false;
    return spareLag;
  }

  std::array<Eth, 8> eths;
  std::array<Lag, 3> lags;
  Eth spareEth;
  Lag spareLag;
  bool inUniverse = true;
};

std::string fault(char const* what, IntfId id) { return std::string(what) + " on " + id.stringValue(); }

class RandomChanges {
 public:
  explicit RandomChanges(U64 seed) : rng_(seed) {
    for (int i = 1; i <= 8; ++i) eths_.push_back("Ethernet" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) lags_.push_back("Port-Channel" + std::to_string(i));
    std::vector<IntfId> ethIds, lagIds;
    for (auto const& n : eths_) ethIds.emplace_back(n);
    ids_ = ethIds;
    for (auto const& n : lags_) lagIds.emplace_back(n);
    Model::universe(ethIds, lagIds);
    for (auto const& n : eths_) device(n, true);
  }

  AgentHarness h;

  /// One random change of the inputs or of the platform's packet access.
  Change apply() {
    static constexpr Op ops[] = {Op::intfName,  Op::intfName,   Op::lagName,  Op::phyStatus,     Op::phyStatus,
                                 Op::phyModel,  Op::phyModel,   Op::phyLink,  Op::lagStatus,     Op::lagModel,
                                 Op::lagModel,  Op::member,     Op::member,   Op::member,        Op::memberClear,
                                 Op::notifyAll, Op::device,     Op::openDelay, Op::completeOpens, Op::advance};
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
      case Op::notifyAll:
        if (v == 0) h.cdpConfig->intfNamesNotifyAll();
        else if (v == 1) h.cdpConfig->lagNamesNotifyAll();
        else if (auto s = h.lag(lag)) s->memberNotifyAll();
        return {op, lag, v};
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

  /// Notes the port-channel trackers and the desired entries before a change, to see which
  /// trackers it destroys and what their destruction left.
  void snapshot() {
    lagTrackers_.clear();
    if (!h.sm()) return;
    for (auto it = h.sm()->ethLagIntfStatusSmIteratorConst(); it; ++it) lagTrackers_.push_back(*it);
    priorDesired_ = {};
    for (auto it = h.creator()->pamDesiredIntfDir()->intfDesiredIteratorConst(); it; ++it) {
      if (Model::slotOf(it.key()) > 0) priorDesired_[static_cast<std::size_t>(Model::slotOf(it.key()) - 1)] = true;
    }
  }

  /// The first difference between the agent and the model, or "". Walks every collection in
  /// order rather than looking keys up, which keeps a check cheap enough to run after each change.
  std::string violation() {
    Model m;
    for (auto it = h.phyDir->intfStatusIteratorConst(); it; ++it) m.eth(it.key()).phy = it->ptr();
    for (auto it = h.cdpConfig->intfNamesIteratorConst(); it; ++it) m.eth(it.key()).enabled = it.value();
    for (auto it = h.allDir->intfStatusIteratorConst(); it; ++it) m.eth(it.key()).device = true;
    for (auto it = h.cdpConfig->lagNamesIteratorConst(); it; ++it) m.lag(it.key()).enabled = it.value();
    for (auto it = h.lagDir->intfStatusIteratorConst(); it; ++it) {
      Model::Lag& l = m.lag(it.key());
      l.status = it->ptr();
      if (!l.enabled || l.status->forwardingModel() <= 3) continue;
      for (auto mi = l.status->memberIteratorConst(); mi; ++mi) {
        if (*mi) m.eth(mi.key()).askedByPortChannel = true;
      }
    }
    if (!m.inUniverse) return "an input outside the test's interfaces";
    for (auto it = h.creator()->pamDesiredIntfDir()->intfDesiredIteratorConst(); it; ++it) {
      Model::Eth* e = m.findEth(it.key());
      if (!e || !it.value()) return fault("unexpected desired entry", it.key());
      e->desired = true;
    }

    Cdp::Agent::CdpSm const& sm = *h.sm();
    std::size_t trackers = 0, lagTrackers = 0, pamCount = 0, transmitters = 0;
    for (auto it = sm.ethIntfStatusSmIteratorConst(); it; ++it, ++trackers) {
      Model::Eth const* e = m.findEth(it.key());
      if (!e || !e->wantsTracker()) return fault("unexpected tracker", it.key());
      if ((*it)->intfStatus() != e->phy) return fault("tracker on a stale status", it.key());
    }
    for (auto it = sm.ethLagIntfStatusSmIteratorConst(); it; ++it, ++lagTrackers) {
      Model::Lag const* l = m.findLag(it.key());
      if (!l || !l->wantsTracker()) return fault("unexpected port-channel tracker", it.key());
      if ((*it)->ethLagIntfStatus() != l->status) return fault("port-channel tracker on a stale status", it.key());
    }
    std::array<bool, 8> const justLeft = unsettle(m);
    for (std::size_t i = 0; i < m.eths.size(); ++i) {
      Model::Eth const& e = m.eths[i];
      if (justLeft[i] && e.desired != pinned_[i]) return fault("a destroyed port-channel tracker left it otherwise", ids_[i]);
      if (e.desired == e.wantsDesired()) unsettled_[i] = false;
      else if (!unsettled_[i]) return fault(e.desired ? "unexpected desired entry" : "a desired entry is missing", ids_[i]);
      else if (e.desired != pinned_[i]) return fault("desired entry moved off the model", ids_[i]);
    }
    for (auto it = h.creator()->ethDevPamCollection()->intfPamIteratorConst(); it; ++it, ++pamCount) {
      Model::Eth* e = m.findEth(it.key());
      if (!e || !e->desired || !e->device) return fault("packet access while not served", it.key());
      e->pam = it->ptr();
    }
    for (auto it = sm.cdpPamSmIteratorConst(); it; ++it, ++transmitters) {
      Model::Eth const* e = m.findEth(it.key());
      if (!e || !e->pam || !e->phy) return fault("unexpected transmitter", it.key());
      auto const& tx = **it;
      if (tx.pam() != e->pam || tx.ethPhyIntfStatus() != e->phy || tx.txClock() != h.clock() ||
          tx.bridgingConfig() != h.bridging) {
        return fault("transmitter on stale inputs", it.key());
      }
    }
    std::size_t wantTrackers = 0, wantLagTrackers = 0, wantPams = 0, wantTransmitters = 0;
    for (Model::Eth const& e : m.eths) {
      wantTrackers += e.wantsTracker();
      wantPams += e.desired && e.device;
      wantTransmitters += e.pam && e.phy;
    }
    for (Model::Lag const& l : m.lags) wantLagTrackers += l.wantsTracker();
    if (trackers != wantTrackers) return "a tracker is missing";
    if (lagTrackers != wantLagTrackers) return "a port-channel tracker is missing";
    if (pamCount != wantPams && h.backend.opensPending() == 0) return "packet access is missing";
    if (transmitters != wantTransmitters) return "a transmitter is missing";
    for (auto const& r : h.traces.records()) {
      // Packet access may open on a port-channel member whose Ethernet status has gone.
      if (r.check && r.message != "ethPhyIntfStatus") return "failed check " + r.message;
    }
    return frameFault_;
  }

 private:
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

  /// The model's one piece of history (`unsettled_`, `pinned_`). A destroyed port-channel
  /// tracker judges a member by the status its entry holds, not the directory's: standing on its
  /// own by the entry, it is left as it was; otherwise it is withdrawn unless another
  /// port-channel asks for it. Where that differs from the model (withdrawn though its own
  /// tracker asks, or kept though nobody does), the entry must stay so until it matches the
  /// model again, since every change of what the model wants for it brings a write. Returns the
  /// members marked by this change.
  std::array<bool, 8> unsettle(Model const& m) {
    std::array<bool, 8> marked{};
    for (auto const& t : lagTrackers_) {
      Orba::Ptr<Cdp::Agent::EthLagIntfStatusSm> const now = h.sm()->ethLagIntfStatusSm(t->intfId());
      if (now == t) continue;
      for (auto it = t->ethLagIntfStatus()->memberIteratorConst(); it; ++it) {
        Model::Eth const* e = *it ? m.findEth((*it)->intfId()) : nullptr;
        if (!e) continue;
        // Its successor enters it, or withdraws it by the directory's status; leaves it otherwise.
        if (auto const s = now ? now->ethLagIntfStatus() : nullptr;
            s && s->member((*it)->intfId()) && (s->forwardingModel() > 3 || !e->standsOnItsOwn())) {
          continue;
        }
        std::size_t const i = m.ethSlot((*it)->intfId());
        bool const byEntry = e->enabled && (*it)->forwardingModel() > 3;
        bool const left = priorDesired_[i] && (byEntry || e->askedByPortChannel);
        if (left != e->wantsDesired()) {
          unsettled_[i] = marked[i] = true;
          pinned_[i] = left;
        }
      }
    }
    return marked;
  }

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
  std::vector<IntfId> ids_;
  std::array<bool, 8> unsettled_{}, pinned_{}, priorDesired_{};
  std::vector<Orba::Ptr<Cdp::Agent::EthLagIntfStatusSm>> lagTrackers_;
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
    r.snapshot();
    Change const c = r.apply();
    std::string const v = r.violation();
    ASSERT_EQ(v, "") << "seed " << seed << " (CDP_RANDOM_SEED=" << seed << "), change " << i << ": " << c;
  }
  EXPECT_GT(r.frames_, 0u) << "seed " << seed;
}

}  // namespace
