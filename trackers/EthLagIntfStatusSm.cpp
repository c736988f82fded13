// Placeholder, replaced by the tracker work.
#include "trackers/EthLagIntfStatusSm.h"
namespace Cdp::Agent {
class EthLagIntfStatusSm::EthLagIntfStatusReactor : public Interface::EthLagIntfStatus::NotifieeConst {};
ORBA_TYPE_DEF(EthLagIntfStatusSm, "EthLagIntfStatusSm", Orba::PtrInterface)
Orba::Ptr<EthLagIntfStatusSm> ethLagIntfStatusSmFactory(Orba::Ptr<Interface::EthLagIntfStatus const> const& s,
                                                        CdpSm* parent) {
  Orba::Ptr<EthLagIntfStatusSm> t(new EthLagIntfStatusSm(parent));
  t->ethLagIntfStatus_ = t->newEthLagIntfStatus(s);
  return t;
}
EthLagIntfStatusSm::EthLagIntfStatusSm(CdpSm* parent) : parent_(parent) {}
EthLagIntfStatusSm::~EthLagIntfStatusSm() = default;
Orba::Ptr<EthLagIntfStatusSm::EthLagIntfStatusReactor> EthLagIntfStatusSm::newEthLagIntfStatus(
    Orba::Ptr<Interface::EthLagIntfStatus const> const& s) {
  Orba::Ptr<EthLagIntfStatusReactor> r(new EthLagIntfStatusReactor());
  r->notifierIs(s);
  return r;
}
Orba::Ptr<Interface::EthLagIntfStatus const> EthLagIntfStatusSm::ethLagIntfStatus() const {
  return ethLagIntfStatus_ ? ethLagIntfStatus_->notifier() : nullptr;
}
Strand::IntfId EthLagIntfStatusSm::intfId() const {
  return ethLagIntfStatus() ? ethLagIntfStatus()->intfId() : Strand::IntfId();
}
void EthLagIntfStatusSm::hasNotificationActiveIs(bool a) { PtrInterface::hasNotificationActiveIs(a); }
void EthLagIntfStatusSm::isBeingDestroyedIs(bool v) { PtrInterface::isBeingDestroyedIs(v); }
}  // namespace Cdp::Agent
