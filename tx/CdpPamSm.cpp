// Placeholder, replaced by the transmitter work.
#include "tx/CdpPamSm.h"
namespace Cdp::Agent {
class CdpPamSm::PamReactor : public Strand::EthDevPam::Notifiee {};
class CdpPamSm::TxClockReactor : public Orba::Clock::NotifieeConst {};
class CdpPamSm::EthPhyIntfStatusReactor : public Interface::EthPhyIntfStatus::NotifieeConst {};
ORBA_TYPE_DEF(CdpPamSm, "CdpPamSm", Orba::PtrInterface)
CdpPamSm::CdpPamSm(Strand::IntfId intfId, Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                   Orba::Ptr<Strand::EthDevPam> const&, Orba::Ptr<Orba::Clock const> const&,
                   Orba::Ptr<Interface::EthPhyIntfStatus const> const&, CdpSm* parent)
    : intfId_(intfId), bridgingConfig_(bridgingConfig), parent_(parent) {}
CdpPamSm::~CdpPamSm() = default;
Orba::Ptr<Strand::EthDevPam> CdpPamSm::pam() const { return nullptr; }
Orba::Ptr<Orba::Clock const> CdpPamSm::txClock() const { return nullptr; }
Orba::Ptr<Interface::EthPhyIntfStatus const> CdpPamSm::ethPhyIntfStatus() const { return nullptr; }
void CdpPamSm::hasNotificationActiveIs(bool a) { PtrInterface::hasNotificationActiveIs(a); }
void CdpPamSm::isBeingDestroyedIs(bool v) { PtrInterface::isBeingDestroyedIs(v); }
}  // namespace Cdp::Agent
