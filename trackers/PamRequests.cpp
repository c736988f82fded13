/*
 * Decides when an interface enters or leaves the desired directory that the trackers share. Asking
 * writes straight through, and a port-channel is also recorded in the `CdpSm`'s list of asks.
 * Withdrawing goes back to that list, checks the recorded port-channels against their trackers'
 * present status, and deletes the entry only if none still asks.
 */
#include "trackers/PamRequests.h"

#include "cdp/CdpSm.h"
#include "trackers/EthLagIntfStatusSm.h"

namespace Cdp::Agent {

// The other members use `sm_` and `dir_` unchecked, so callers test the object first.
PamRequests::PamRequests(CdpSm* sm) : sm_(sm), dir_(sm ? sm->pamDesiredIntfDir().ptr() : nullptr) {}

void PamRequests::ask(Strand::IntfId intfId) const { dir_->intfDesiredIs(intfId, true); }

void PamRequests::portChannelAsks(Strand::IntfId intfId, EthLagIntfStatusSm const& lag) const {
  sm_->portChannelAsks().askedIs(intfId, lag.intfId());
  ask(intfId);
}

void PamRequests::ethernetWithdraws(Strand::IntfId intfId) const {
  if (!anotherPortChannelAsks(intfId, nullptr)) dir_->intfDesiredDel(intfId);
}

void PamRequests::portChannelWithdraws(Strand::IntfId intfId, Orba::Ptr<Interface::EthIntfStatus const> const& own,
                                       EthLagIntfStatusSm const& lag) const {
  Strand::IntfId const lagId = lag.intfId();
  // A tracker that has since taken the port-channel over keeps its own request.
  if (auto const current = sm_->ethLagIntfStatusSm(lagId); !current || current.ptr() == &lag) {
    sm_->portChannelAsks().asksDel(intfId, lagId);
  }
  // `lag` is left out because its status can still list the member while the tracker is being
  // destroyed.
  if (!standsOnItsOwn(intfId, own) && !anotherPortChannelAsks(intfId, &lag)) dir_->intfDesiredDel(intfId);
}

bool PamRequests::standsOnItsOwn(Strand::IntfId intfId, Orba::Ptr<Interface::EthIntfStatus const> const& own) const {
  auto const config = sm_->cdpConfig();
  // A missing config or a null `own` counts as not asking, so neither spares the entry.
  return config && config->intfNames(intfId) && own && asks(own->forwardingModel());
}

bool PamRequests::anotherPortChannelAsks(Strand::IntfId intfId, EthLagIntfStatusSm const* except) const {
  if (!dir_->intfDesired(intfId)) return false;
  return sm_->portChannelAsks().anyOf(intfId, [&](Strand::IntfId lagId) {
    Orba::Ptr<EthLagIntfStatusSm> const t = sm_->ethLagIntfStatusSm(lagId);
    if (!t || t.ptr() == except) return false;
    Orba::Ptr<Interface::EthLagIntfStatus const> const s = t->ethLagIntfStatus();
    return s && s->member(intfId) && asks(s->forwardingModel());
  });
}

}  // namespace Cdp::Agent
