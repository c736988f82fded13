#include "trackers/PamRequests.h"

#include "cdp/CdpSm.h"
#include "trackers/EthLagIntfStatusSm.h"

namespace Cdp::Agent {

PamRequests::PamRequests(CdpSm const* sm) : sm_(sm), dir_(sm ? sm->pamDesiredIntfDir().ptr() : nullptr) {}

void PamRequests::ask(Strand::IntfId intfId) const { dir_->intfDesiredIs(intfId, true); }

void PamRequests::ethernetWithdraws(Strand::IntfId intfId) const {
  if (!portChannelAsks(intfId, nullptr)) dir_->intfDesiredDel(intfId);
}

void PamRequests::portChannelWithdraws(Strand::IntfId intfId, Orba::Ptr<Interface::EthIntfStatus const> const& own,
                                       EthLagIntfStatusSm const* lag) const {
  if (!standsOnItsOwn(intfId, own) && !portChannelAsks(intfId, lag)) dir_->intfDesiredDel(intfId);
}

bool PamRequests::standsOnItsOwn(Strand::IntfId intfId, Orba::Ptr<Interface::EthIntfStatus const> const& own) const {
  auto const config = sm_->cdpConfig();
  return config && config->intfNames(intfId) && own && asks(own->forwardingModel());
}

bool PamRequests::portChannelAsks(Strand::IntfId intfId, EthLagIntfStatusSm const* except) const {
  if (!dir_->intfDesired(intfId)) return false;
  for (auto it = sm_->ethLagIntfStatusSmIteratorConst(); it; ++it) {
    if (it->ptr() == except) continue;
    Orba::Ptr<Interface::EthLagIntfStatus const> const s = (*it)->ethLagIntfStatus();
    if (s && s->member(intfId) && asks(s->forwardingModel())) return true;
  }
  return false;
}

}  // namespace Cdp::Agent
