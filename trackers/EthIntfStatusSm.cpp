// Placeholder, replaced by the tracker work.
#include "trackers/EthIntfStatusSm.h"
namespace Cdp::Agent {
class EthIntfStatusSm::IntfStatusReactor : public Interface::EthIntfStatus::NotifieeConst {};
ORBA_TYPE_DEF(EthIntfStatusSm, "EthIntfStatusSm", Orba::PtrInterface)
Orba::Ptr<EthIntfStatusSm> ethIntfStatusSmFactory(Orba::Ptr<Interface::EthIntfStatus const> const& s, CdpSm* parent) {
  Orba::Ptr<EthIntfStatusSm> t(new EthIntfStatusSm(parent));
  t->intfStatus_ = t->newIntfStatus(s);
  return t;
}
EthIntfStatusSm::EthIntfStatusSm(CdpSm* parent) : parent_(parent) {}
EthIntfStatusSm::~EthIntfStatusSm() = default;
Orba::Ptr<EthIntfStatusSm::IntfStatusReactor> EthIntfStatusSm::newIntfStatus(
    Orba::Ptr<Interface::EthIntfStatus const> const& s) {
  Orba::Ptr<IntfStatusReactor> r(new IntfStatusReactor());
  r->notifierIs(s);
  return r;
}
Orba::Ptr<Interface::EthIntfStatus const> EthIntfStatusSm::intfStatus() const {
  return intfStatus_ ? intfStatus_->notifier() : nullptr;
}
Strand::IntfId EthIntfStatusSm::intfId() const { return intfStatus() ? intfStatus()->intfId() : Strand::IntfId(); }
void EthIntfStatusSm::hasNotificationActiveIs(bool a) { PtrInterface::hasNotificationActiveIs(a); }
void EthIntfStatusSm::isBeingDestroyedIs(bool v) { PtrInterface::isBeingDestroyedIs(v); }
}  // namespace Cdp::Agent
