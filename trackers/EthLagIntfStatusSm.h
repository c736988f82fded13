#pragma once
// Tracker of one CDP-enabled port-channel: asks for packet access on each member while its
// forwarding model is above 3 (PamRequests.h has the whole rule).
#include "interface/EthIntfStatus.h"
#include "interface/PamDesiredIntfDir.h"
#include "orba/ReactorSlot.h"
#include "trackers/PamRequests.h"

namespace Cdp::Agent {

class CdpSm;
class EthLagIntfStatusSm;

/// Builds, initializes and switches on a tracker; never returns null.
Orba::Ptr<EthLagIntfStatusSm> ethLagIntfStatusSmFactory(
    Orba::Ptr<Interface::EthLagIntfStatus const> const& ethLagIntfStatus, CdpSm* parent);

class EthLagIntfStatusSm : public Orba::PtrInterface {
 public:
  Orba::Ptr<Interface::EthLagIntfStatus const> ethLagIntfStatus() const;
  void ethLagIntfStatusIs(Orba::Ptr<Interface::EthLagIntfStatus const> const& status);
  Orba::Ptr<Interface::EthLagIntfStatus const> ethLagIntfStatusDel();
  CdpSm* parent() const noexcept { return parent_; }
  /// The port-channel's id, or the empty id without a status.
  Strand::IntfId intfId() const;

  void handleInitialized();
  void handleMember();
  void handleMember(Strand::IntfId intfId);
  void doDestroy();

  void hasNotificationActiveIs(bool active) override;
  void isBeingDestroyedIs(bool v) override;
  ORBA_TYPE_DECL

  class EthLagIntfStatusReactor;

 private:
  friend Orba::Ptr<EthLagIntfStatusSm> ethLagIntfStatusSmFactory(
      Orba::Ptr<Interface::EthLagIntfStatus const> const&, CdpSm*);
  explicit EthLagIntfStatusSm(CdpSm* parent);
  ~EthLagIntfStatusSm() override;
  /// Writes nothing without a status.
  PamRequests requests() const;

  Orba::ReactorSet reactors_;
  Orba::ReactorSlot<EthLagIntfStatusReactor, EthLagIntfStatusSm> ethLagIntfStatus_{reactors_, this};
  CdpSm* const parent_;
};

}  // namespace Cdp::Agent
