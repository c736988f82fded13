#include "trackers/EthLagIntfStatusSm.h"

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

/// Whether `intfId` stands on its own: enabled, with `own` (the member's Ethernet status, as the
/// caller takes it) above the threshold.
bool EthLagIntfStatusSm::standsOnItsOwn(Strand::IntfId intfId, Orba::Ptr<Interface::EthIntfStatus const> const& own) const {
  auto const config = parent_->cdpConfig();
  return config && config->intfNames(intfId) && own && own->forwardingModel() > forwardingModelThreshold;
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

/// Neither standing on its own nor still asked for by another port-channel.
bool EthLagIntfStatusSm::mayWithdraw(Strand::IntfId intfId, Orba::Ptr<Interface::EthIntfStatus const> const& own) const {
  return !standsOnItsOwn(intfId, own) && !portChannelAsksFor(parent_, intfId, this);
}

void EthLagIntfStatusSm::handleInitialized() {
  CDP_TRACE(8, "handleInitialized", "void Cdp::Agent::EthLagIntfStatusSm::handleInitialized()");
  handleMember();
}

void EthLagIntfStatusSm::handleMember() {
  CDP_TRACE(8, "handleMember", "void Cdp::Agent::EthLagIntfStatusSm::handleMember()");
  Orba::Ptr<Interface::EthLagIntfStatus const> const status = ethLagIntfStatus();
  if (!status) return;
  // An entry without a status is no member; one that has left is not seen here.
  for (auto it = status->memberIteratorConst(); it; ++it) {
    if (*it) handleMember((*it)->intfId());
  }
}

void EthLagIntfStatusSm::handleMember(Strand::IntfId intfId) {
  CDP_TRACE(8, "handleMember", "void Cdp::Agent::EthLagIntfStatusSm::handleMember(Strand::IntfId) intfId: " << intfId);
  Interface::PamDesiredIntfDir* const dir = desiredDir();
  if (!dir) return;
  Orba::Ptr<Interface::EthLagIntfStatus const> const status = ethLagIntfStatus();
  if (status->member(intfId) && status->forwardingModel() > forwardingModelThreshold) {
    dir->intfDesiredIs(intfId, true);
    return;
  }
  auto const phyDir = parent_->ethPhyIntfStatusDir();
  if (mayWithdraw(intfId, phyDir ? phyDir->intfStatus(intfId) : nullptr)) dir->intfDesiredDel(intfId);
}

void EthLagIntfStatusSm::doDestroy() {
  CDP_TRACE(8, "doDestroy", "void Cdp::Agent::EthLagIntfStatusSm::doDestroy()");
  Interface::PamDesiredIntfDir* const dir = desiredDir();
  if (!dir) return;
  // The status held by the member entry, not the directory's: a stale entry can thus withdraw
  // a member that its own tracker asks for, or leave one that nobody asks for.
  for (auto it = ethLagIntfStatus()->memberIteratorConst(); it; ++it) {
    if (Orba::Ptr<Interface::EthIntfStatus const> const own = *it; own && mayWithdraw(own->intfId(), own)) {
      dir->intfDesiredDel(own->intfId());
    }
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
