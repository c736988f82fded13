#include "trackers/EthLagIntfStatusSm.h"

#include <vector>

#include "agent/CdpTrace.h"
#include "cdp/CdpSm.h"
#include "trackers/TrackerReactor.h"

namespace Cdp::Agent {
namespace {

/// Codes above this one ask for packet access, as for an Ethernet interface.
constexpr S32 forwardingModelThreshold = 3;

}  // namespace

/// Follows membership and the port-channel's forwarding model, and nothing else.
class EthLagIntfStatusSm::EthLagIntfStatusReactor
    : public TrackerReactor<Interface::EthLagIntfStatus::NotifieeConst, EthLagIntfStatusSm> {
 public:
  using TrackerReactor::TrackerReactor;
  void onForwardingModel() override {
    if (owner_) owner_->handleMember();
  }
  void onMember(Strand::IntfId intfId) override {
    if (owner_) owner_->handleMember(intfId);
  }
  void onMember() override {
    if (owner_) owner_->handleMember();
  }

 protected:
  void onRepointed() override { owner_->handleMember(); }
};

ORBA_TYPE_DEF(EthLagIntfStatusSm, "EthLagIntfStatusSm", Orba::PtrInterface)

Orba::Ptr<EthLagIntfStatusSm> ethLagIntfStatusSmFactory(
    Orba::Ptr<Interface::EthLagIntfStatus const> const& ethLagIntfStatus, CdpSm* parent) {
  Orba::ValidPtr<EthLagIntfStatusSm> t(new EthLagIntfStatusSm(parent));
  if (ethLagIntfStatus) t->ethLagIntfStatus_ = t->newEthLagIntfStatus(ethLagIntfStatus);
  t->handleInitialized();
  t->hasNotificationActiveIs(true);
  return t;
}

EthLagIntfStatusSm::EthLagIntfStatusSm(CdpSm* parent) : parent_(parent) {}

EthLagIntfStatusSm::~EthLagIntfStatusSm() { trackerReactorDrop(ethLagIntfStatus_); }

Orba::Ptr<EthLagIntfStatusSm::EthLagIntfStatusReactor> EthLagIntfStatusSm::newEthLagIntfStatus(
    Orba::Ptr<Interface::EthLagIntfStatus const> const& status) {
  return trackerReactorNew<EthLagIntfStatusReactor>(this, status);
}

Orba::Ptr<Interface::EthLagIntfStatus const> EthLagIntfStatusSm::ethLagIntfStatus() const {
  return ethLagIntfStatus_ ? ethLagIntfStatus_->notifier() : nullptr;
}

void EthLagIntfStatusSm::ethLagIntfStatusIs(Orba::Ptr<Interface::EthLagIntfStatus const> const& status) {
  trackerReactorIs(ethLagIntfStatus_, status, [this](auto const& s) { return newEthLagIntfStatus(s); });
}

Orba::Ptr<Interface::EthLagIntfStatus const> EthLagIntfStatusSm::ethLagIntfStatusDel() {
  Orba::Ptr<Interface::EthLagIntfStatus const> old = ethLagIntfStatus();
  trackerReactorDrop(ethLagIntfStatus_);
  return old;
}

Strand::IntfId EthLagIntfStatusSm::intfId() const {
  Orba::Ptr<Interface::EthLagIntfStatus const> const s = ethLagIntfStatus();
  return s ? s->intfId() : Strand::IntfId();
}

/// Without a status there is nothing to ask for: the handlers then write nothing.
Interface::PamDesiredIntfDir* EthLagIntfStatusSm::desiredDir() const {
  return parent_ && ethLagIntfStatus() ? parent_->pamDesiredIntfDir().ptr() : nullptr;
}

/// Whether `intfId` has an Ethernet tracker of its own that asks for it: enabled, and its
/// current Ethernet status (the one that tracker watches) above the threshold.
bool EthLagIntfStatusSm::standsOnItsOwn(Strand::IntfId intfId) const {
  auto const config = parent_->cdpConfig();
  if (!config || !config->intfNames(intfId)) return false;
  auto const phyDir = parent_->ethPhyIntfStatusDir();
  auto const own = phyDir ? phyDir->intfStatus(intfId) : nullptr;
  return own && own->forwardingModel() > forwardingModelThreshold;
}

bool EthLagIntfStatusSm::asksFor(Strand::IntfId intfId) const {
  Orba::Ptr<Interface::EthLagIntfStatus const> const s = ethLagIntfStatus();
  return s && s->member(intfId) && s->forwardingModel() > forwardingModelThreshold;
}

bool EthLagIntfStatusSm::portChannelAsksFor(CdpSm const* parent, Strand::IntfId intfId,
                                            EthLagIntfStatusSm const* except) {
  // Whoever asked, an interface that is not entered has nothing to spare: no walk then.
  if (!parent || !parent->pamDesiredIntfDir() || !parent->pamDesiredIntfDir()->intfDesired(intfId)) return false;
  for (auto it = parent->ethLagIntfStatusSmIteratorConst(); it; ++it) {
    if (it->ptr() != except && (*it)->asksFor(intfId)) return true;
  }
  return false;
}

/// Nobody else asks for `intfId`: neither its own Ethernet tracker nor another port-channel.
bool EthLagIntfStatusSm::mayWithdraw(Strand::IntfId intfId) const {
  return !standsOnItsOwn(intfId) && !portChannelAsksFor(parent_, intfId, this);
}

void EthLagIntfStatusSm::handleInitialized() {
  CDP_TRACE(8, "handleInitialized", "void Cdp::Agent::EthLagIntfStatusSm::handleInitialized()");
  handleMember();
}

void EthLagIntfStatusSm::handleMember() {
  CDP_TRACE(8, "handleMember", "void Cdp::Agent::EthLagIntfStatusSm::handleMember()");
  Orba::Ptr<Interface::EthLagIntfStatus const> const status = ethLagIntfStatus();
  if (!status) return;
  // The key is the member's id; an entry without a status is thereby judged as no member.
  for (auto it = status->memberIteratorConst(); it; ++it) handleMember(it.key());
  // A member can leave with no word of its own (the whole collection cleared at once).
  std::vector<Strand::IntfId> left;
  for (Strand::IntfId const id : knownMembers_) {
    if (!status->memberHas(id)) left.push_back(id);
  }
  for (Strand::IntfId const id : left) handleMember(id);
}

void EthLagIntfStatusSm::handleMember(Strand::IntfId intfId) {
  CDP_TRACE(8, "handleMember", "void Cdp::Agent::EthLagIntfStatusSm::handleMember(Strand::IntfId) intfId: " << intfId);
  Interface::PamDesiredIntfDir* const dir = desiredDir();
  if (!dir) return;
  Orba::Ptr<Interface::EthLagIntfStatus const> const status = ethLagIntfStatus();
  bool const member = status->member(intfId) != nullptr;
  if (member) knownMembers_.insert(intfId);
  else knownMembers_.erase(intfId);
  if (member && status->forwardingModel() > forwardingModelThreshold) {
    dir->intfDesiredIs(intfId, true);
  } else if (mayWithdraw(intfId)) {
    dir->intfDesiredDel(intfId);
  }
}

void EthLagIntfStatusSm::doDestroy() {
  CDP_TRACE(8, "doDestroy", "void Cdp::Agent::EthLagIntfStatusSm::doDestroy()");
  Interface::PamDesiredIntfDir* const dir = desiredDir();
  if (!dir) return;
  std::set<Strand::IntfId> ids = std::move(knownMembers_);
  knownMembers_.clear();
  Orba::Ptr<Interface::EthLagIntfStatus const> const status = ethLagIntfStatus();
  for (auto it = status->memberIteratorConst(); it; ++it) ids.insert(it.key());
  // Judged on the member's current Ethernet status, as `handleMember` does: a stale status in
  // the member entry must not take packet access from a member that its own tracker asks for.
  for (Strand::IntfId const id : ids) {
    if (mayWithdraw(id)) dir->intfDesiredDel(id);
  }
}

void EthLagIntfStatusSm::hasNotificationActiveIs(bool active) {
  if (active == hasNotificationActive()) return;
  PtrInterface::hasNotificationActiveIs(active);
  if (ethLagIntfStatus_) ethLagIntfStatus_->hasNotificationActiveIs(active);
}

void EthLagIntfStatusSm::isBeingDestroyedIs(bool v) {
  if (ethLagIntfStatus_) ethLagIntfStatus_->isBeingDestroyedIs(v);
  PtrInterface::isBeingDestroyedIs(v);
}

}  // namespace Cdp::Agent
