/*
 * Turns one Ethernet interface's forwarding model into an entry in the desired directory. The
 * factory evaluates a new tracker once; after that, a model change or a different status runs the
 * same handler through the reactor. Asking enters the interface directly, while withdrawing goes
 * through `PamRequests`, which spares an entry that a port-channel still asks for.
 */
#include "trackers/EthIntfStatusSm.h"

#include "trace/CdpTrace.h"
#include "cdp/CdpSm.h"

namespace Cdp::Agent {

/// Follows the forwarding model of the tracked status, and nothing else.
class EthIntfStatusSm::IntfStatusReactor
    : public TrackerReactor<Interface::EthIntfStatus::NotifieeConst, EthIntfStatusSm,
                            &EthIntfStatusSm::handleForwardingModel> {
 public:
  using TrackerReactor::TrackerReactor;
};

template class TrackerSm<EthIntfStatusSm>;

ORBA_TYPE_DEF(EthIntfStatusSm, "EthIntfStatusSm", Orba::PtrInterface)

Orba::Ptr<EthIntfStatusSm> ethIntfStatusSmFactory(Orba::Ptr<Interface::EthIntfStatus const> const& intfStatus,
                                                  CdpSm* parent) {
  return EthIntfStatusSm::make(intfStatus, parent);
}

Orba::Ptr<Interface::EthIntfStatus const> EthIntfStatusSm::intfStatus() const { return status_.notifier(); }
void EthIntfStatusSm::intfStatusIs(Orba::Ptr<Interface::EthIntfStatus const> const& status) {
  status_.notifierIs(status, true);
}
Orba::Ptr<Interface::EthIntfStatus const> EthIntfStatusSm::intfStatusDel() { return status_.notifierDel(); }

bool EthIntfStatusSm::needsPam() const {
  Orba::Ptr<Interface::EthIntfStatus const> const s = intfStatus();
  return s && PamRequests::asks(s->forwardingModel());
}

void EthIntfStatusSm::handleInitialized() {
  CDP_TRACE_FUNCTION(8);
  // Never withdraws: an entry that a port-channel tracker made for this interface survives.
  if (needsPam()) handleForwardingModel();
}

void EthIntfStatusSm::handleForwardingModel() {
  CDP_TRACE_FUNCTION(8);
  PamRequests const requests = this->requests();
  // Without a status `requests` gets no `CdpSm` and tests false, so the directory stays as it is.
  if (!requests) return;
  if (needsPam()) requests.ask(intfId());
  else requests.ethernetWithdraws(intfId());
}

void EthIntfStatusSm::doDestroy() {
  CDP_TRACE_FUNCTION(8);
  // Withdraws only what this tracker itself asks for: with a model of 4 it withdraws, with 3 it
  // leaves the directory alone.
  if (PamRequests const requests = this->requests(); requests && needsPam()) requests.ethernetWithdraws(intfId());
}

}  // namespace Cdp::Agent
