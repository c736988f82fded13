#pragma once
// Tracker of one CDP-enabled Ethernet interface: asks for packet access while its
// forwarding model is above 3 (PamRequests.h has the whole rule).
#include "interface/EthIntfStatus.h"
#include "interface/PamDesiredIntfDir.h"
#include "trackers/TrackerSm.h"

namespace Cdp::Agent {

class CdpSm;
class EthIntfStatusSm;

/// Builds, initializes and switches on a tracker; never returns null.
Orba::Ptr<EthIntfStatusSm> ethIntfStatusSmFactory(Orba::Ptr<Interface::EthIntfStatus const> const& intfStatus,
                                                  CdpSm* parent);

class EthIntfStatusSm : public TrackerSm<EthIntfStatusSm> {
 public:
  /// The watched status (the reactor's notifier), or null without a reactor.
  Orba::Ptr<Interface::EthIntfStatus const> intfStatus() const;
  void intfStatusIs(Orba::Ptr<Interface::EthIntfStatus const> const& status);
  Orba::Ptr<Interface::EthIntfStatus const> intfStatusDel();

  void handleInitialized();
  void handleForwardingModel();
  void doDestroy();

  ORBA_TYPE_DECL

  class IntfStatusReactor;

 private:
  friend Orba::Ptr<EthIntfStatusSm> ethIntfStatusSmFactory(Orba::Ptr<Interface::EthIntfStatus const> const&,
                                                           CdpSm*);
  friend class TrackerSm<EthIntfStatusSm>;
  using TrackerSm::TrackerSm;
  ~EthIntfStatusSm() override = default;  // the slot lets the retired reactor go
  bool needsPam() const;

  Orba::ReactorSlot<IntfStatusReactor, EthIntfStatusSm> status_{reactors_, this};
};

extern template class TrackerSm<EthIntfStatusSm>;

}  // namespace Cdp::Agent
