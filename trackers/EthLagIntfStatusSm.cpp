#include "trackers/EthLagIntfStatusSm.h"

#include "trace/CdpTrace.h"
#include "cdp/CdpSm.h"

namespace Cdp::Agent {

/// Follows membership and the port-channel's forwarding model, and nothing else.
class EthLagIntfStatusSm::EthLagIntfStatusReactor
    : public TrackerReactor<Interface::EthLagIntfStatus::NotifieeConst, EthLagIntfStatusSm,
                            &EthLagIntfStatusSm::handleMember> {
 public:
  using TrackerReactor::TrackerReactor;
  void onMember(Strand::IntfId intfId) override { if (owner_) owner_->handleMember(intfId); }
  void onMember() override { if (owner_) owner_->handleMember(); }
};

template class TrackerSm<EthLagIntfStatusSm>;

ORBA_TYPE_DEF(EthLagIntfStatusSm, "EthLagIntfStatusSm", Orba::PtrInterface)

Orba::Ptr<EthLagIntfStatusSm> ethLagIntfStatusSmFactory(
    Orba::Ptr<Interface::EthLagIntfStatus const> const& ethLagIntfStatus, CdpSm* parent) {
  return EthLagIntfStatusSm::make(ethLagIntfStatus, parent);
}

Orba::Ptr<Interface::EthLagIntfStatus const> EthLagIntfStatusSm::ethLagIntfStatus() const { return status_.notifier(); }
void EthLagIntfStatusSm::ethLagIntfStatusIs(Orba::Ptr<Interface::EthLagIntfStatus const> const& status) {
  status_.notifierIs(status, true);
}
Orba::Ptr<Interface::EthLagIntfStatus const> EthLagIntfStatusSm::ethLagIntfStatusDel() { return status_.notifierDel(); }

void EthLagIntfStatusSm::handleInitialized() {
  CDP_TRACE_FUNCTION(8);
  handleMember();
}

void EthLagIntfStatusSm::handleMember() {
  CDP_TRACE_FUNCTION(8);
  Orba::Ptr<Interface::EthLagIntfStatus const> const status = ethLagIntfStatus();
  if (!status) return;
  // An entry without a status is no member; one that has left is not seen here.
  for (auto it = status->memberIteratorConst(); it; ++it) {
    if (*it) handleMember((*it)->intfId());
  }
}

void EthLagIntfStatusSm::handleMember(Strand::IntfId intfId) {
  CDP_TRACE_FUNCTION(8, " intfId: " << intfId);
  PamRequests const requests = this->requests();
  if (!requests) return;
  Orba::Ptr<Interface::EthLagIntfStatus const> const status = ethLagIntfStatus();
  if (status->member(intfId) && PamRequests::asks(status->forwardingModel())) {
    requests.portChannelAsks(intfId, *this);
    return;
  }
  auto const phyDir = parent_->ethPhyIntfStatusDir();
  requests.portChannelWithdraws(intfId, phyDir ? phyDir->intfStatus(intfId) : nullptr, *this);
}

void EthLagIntfStatusSm::doDestroy() {
  CDP_TRACE_FUNCTION(8);
  PamRequests const requests = this->requests();
  if (!requests) return;
  // The status held by the member entry, not the directory's: a stale entry can thus withdraw
  // a member that its own tracker asks for, or leave one that nobody asks for.
  for (auto it = ethLagIntfStatus()->memberIteratorConst(); it; ++it) {
    Orba::Ptr<Interface::EthIntfStatus const> const own = *it;
    if (own) requests.portChannelWithdraws(own->intfId(), own, *this);
  }
}

}  // namespace Cdp::Agent
