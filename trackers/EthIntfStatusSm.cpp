#include "trackers/EthIntfStatusSm.h"

#include "trace/CdpTrace.h"
#include "cdp/CdpSm.h"
#include "trackers/EthLagIntfStatusSm.h"

namespace Cdp::Agent {
namespace {

/// Codes above this one ask for packet access.
constexpr S32 forwardingModelThreshold = 3;

}  // namespace

/// Follows the forwarding model of the tracked status, and nothing else.
class EthIntfStatusSm::IntfStatusReactor
    : public Orba::OwnedReactor<Interface::EthIntfStatus::NotifieeConst, EthIntfStatusSm> {
 public:
  using OwnedReactor::OwnedReactor;
  void onForwardingModel() override {
    if (owner_) owner_->handleForwardingModel();
  }

  void onRepointed() override { owner_->handleForwardingModel(); }
};

ORBA_TYPE_DEF(EthIntfStatusSm, "EthIntfStatusSm", Orba::PtrInterface)

Orba::Ptr<EthIntfStatusSm> ethIntfStatusSmFactory(Orba::Ptr<Interface::EthIntfStatus const> const& intfStatus,
                                                  CdpSm* parent) {
  Orba::ValidPtr<EthIntfStatusSm> t(new EthIntfStatusSm(parent));
  t->intfStatus_.notifierIs(intfStatus, true);
  t->handleInitialized();
  t->hasNotificationActiveIs(true);
  return t;
}

EthIntfStatusSm::EthIntfStatusSm(CdpSm* parent) : parent_(parent) {}

EthIntfStatusSm::~EthIntfStatusSm() { intfStatus_.notifierDel(); }

Orba::Ptr<Interface::EthIntfStatus const> EthIntfStatusSm::intfStatus() const { return intfStatus_.notifier(); }
void EthIntfStatusSm::intfStatusIs(Orba::Ptr<Interface::EthIntfStatus const> const& status) { intfStatus_.notifierIs(status, true); }
Orba::Ptr<Interface::EthIntfStatus const> EthIntfStatusSm::intfStatusDel() { return intfStatus_.notifierDel(); }

Strand::IntfId EthIntfStatusSm::intfId() const {
  Orba::Ptr<Interface::EthIntfStatus const> const s = intfStatus();
  return s ? s->intfId() : Strand::IntfId();
}

/// Without a status there is nothing to ask for: the handlers then write nothing.
bool EthIntfStatusSm::needsPam() const {
  Orba::Ptr<Interface::EthIntfStatus const> const s = intfStatus();
  return s && s->forwardingModel() > forwardingModelThreshold;
}

/// Spares an entry that a port-channel tracker still asks for: a member commonly drops its own
/// forwarding model on joining, and must go on sending for its CDP-enabled port-channel.
bool EthIntfStatusSm::mayWithdraw() const {
  return !EthLagIntfStatusSm::portChannelAsksFor(parent_, intfId(), nullptr);
}

Interface::PamDesiredIntfDir* EthIntfStatusSm::desiredDir() const {
  return parent_ && intfStatus() ? parent_->pamDesiredIntfDir().ptr() : nullptr;
}

void EthIntfStatusSm::handleInitialized() {
  CDP_TRACE_FUNCTION(8);
  // Never withdraws: an entry that a port-channel tracker made for this interface survives.
  if (needsPam()) handleForwardingModel();
}

void EthIntfStatusSm::handleForwardingModel() {
  CDP_TRACE_FUNCTION(8);
  Interface::PamDesiredIntfDir* const dir = desiredDir();
  if (!dir) return;
  if (needsPam()) {
    dir->intfDesiredIs(intfId(), true);
  } else if (mayWithdraw()) {
    dir->intfDesiredDel(intfId());
  }
}

void EthIntfStatusSm::doDestroy() {
  CDP_TRACE_FUNCTION(8);
  Interface::PamDesiredIntfDir* const dir = desiredDir();
  if (dir && needsPam() && mayWithdraw()) dir->intfDesiredDel(intfId());
}

void EthIntfStatusSm::hasNotificationActiveIs(bool active) { reactors_.hasNotificationActiveIs(*this, active); }

void EthIntfStatusSm::isBeingDestroyedIs(bool v) { reactors_.isBeingDestroyedIs(*this, v); }

}  // namespace Cdp::Agent
