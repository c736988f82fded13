#include "trackers/EthIntfStatusSm.h"

#include "trace/CdpTrace.h"
#include "cdp/CdpSm.h"

namespace Cdp::Agent {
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

bool EthIntfStatusSm::needsPam() const {
  Orba::Ptr<Interface::EthIntfStatus const> const s = intfStatus();
  return s && PamRequests::asks(s->forwardingModel());
}

PamRequests EthIntfStatusSm::requests() const { return PamRequests(intfStatus() ? parent_ : nullptr); }

void EthIntfStatusSm::handleInitialized() {
  CDP_TRACE_FUNCTION(8);
  // Never withdraws: an entry that a port-channel tracker made for this interface survives.
  if (needsPam()) handleForwardingModel();
}

void EthIntfStatusSm::handleForwardingModel() {
  CDP_TRACE_FUNCTION(8);
  PamRequests const requests = this->requests();
  if (!requests) return;
  if (needsPam()) requests.ask(intfId());
  else requests.ethernetWithdraws(intfId());
}

void EthIntfStatusSm::doDestroy() {
  CDP_TRACE_FUNCTION(8);
  if (PamRequests const requests = this->requests(); requests && needsPam()) requests.ethernetWithdraws(intfId());
}

void EthIntfStatusSm::hasNotificationActiveIs(bool active) { reactors_.hasNotificationActiveIs(*this, active); }

void EthIntfStatusSm::isBeingDestroyedIs(bool v) { reactors_.isBeingDestroyedIs(*this, v); }

}  // namespace Cdp::Agent
