#pragma once
// Tracker of one CDP-enabled port-channel: asks for packet access on each member while its
// forwarding model is above 3 (PamRequests.h has the whole rule).
#include "interface/EthIntfStatus.h"
#include "interface/PamDesiredIntfDir.h"
#include "trackers/TrackerSm.h"

namespace Cdp::Agent {

class CdpSm;
class EthLagIntfStatusSm;

/// Builds, initializes and switches on a tracker; never returns null.
Orba::Ptr<EthLagIntfStatusSm> ethLagIntfStatusSmFactory(
    Orba::Ptr<Interface::EthLagIntfStatus const> const& ethLagIntfStatus, CdpSm* parent);

class EthLagIntfStatusSm : public TrackerSm<EthLagIntfStatusSm> {
 public:
  Orba::Ptr<Interface::EthLagIntfStatus const> ethLagIntfStatus() const;
  void ethLagIntfStatusIs(Orba::Ptr<Interface::EthLagIntfStatus const> const& status);
  Orba::Ptr<Interface::EthLagIntfStatus const> ethLagIntfStatusDel();

  void handleInitialized();
  void handleMember();
  void handleMember(Strand::IntfId intfId);
  void doDestroy();

  ORBA_TYPE_DECL

  class EthLagIntfStatusReactor;

 private:
  friend Orba::Ptr<EthLagIntfStatusSm> ethLagIntfStatusSmFactory(
      Orba::Ptr<Interface::EthLagIntfStatus const> const&, CdpSm*);
  friend class TrackerSm<EthLagIntfStatusSm>;
  using TrackerSm::TrackerSm;
  ~EthLagIntfStatusSm() override = default;  // the slot lets the retired reactor go

  Orba::ReactorSlot<EthLagIntfStatusReactor, EthLagIntfStatusSm> status_{reactors_, this};
};

extern template class TrackerSm<EthLagIntfStatusSm>;

}  // namespace Cdp::Agent
