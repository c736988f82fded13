#pragma once
// Tracker of one CDP-enabled Ethernet interface: asks for packet access while its
// forwarding model is above 3 (PamRequests.h has the whole rule).
#include "interface/EthIntfStatus.h"
#include "interface/PamDesiredIntfDir.h"
#include "orba/ReactorSlot.h"
#include "trackers/PamRequests.h"

namespace Cdp::Agent {

class CdpSm;
class EthIntfStatusSm;

/// Builds, initializes and switches on a tracker; never returns null.
Orba::Ptr<EthIntfStatusSm> ethIntfStatusSmFactory(Orba::Ptr<Interface::EthIntfStatus const> const& intfStatus,
                                                  CdpSm* parent);

class EthIntfStatusSm : public Orba::PtrInterface {
 public:
  /// The watched status (the reactor's notifier), or null without a reactor.
  Orba::Ptr<Interface::EthIntfStatus const> intfStatus() const;
  void intfStatusIs(Orba::Ptr<Interface::EthIntfStatus const> const& status);
  Orba::Ptr<Interface::EthIntfStatus const> intfStatusDel();
  CdpSm* parent() const noexcept { return parent_; }
  /// The status's interface id, or the empty id without a status.
  Strand::IntfId intfId() const;

  void handleInitialized();
  void handleForwardingModel();
  void doDestroy();

  void hasNotificationActiveIs(bool active) override;
  void isBeingDestroyedIs(bool v) override;
  ORBA_TYPE_DECL

  class IntfStatusReactor;

 private:
  friend Orba::Ptr<EthIntfStatusSm> ethIntfStatusSmFactory(Orba::Ptr<Interface::EthIntfStatus const> const&,
                                                           CdpSm*);
  explicit EthIntfStatusSm(CdpSm* parent);
  ~EthIntfStatusSm() override;
  bool needsPam() const;
  /// Writes nothing without a status.
  PamRequests requests() const;

  Orba::ReactorSet reactors_;
  Orba::ReactorSlot<IntfStatusReactor, EthIntfStatusSm> intfStatus_{reactors_, this};
  CdpSm* const parent_;
};

}  // namespace Cdp::Agent
