#pragma once
// The transmitter of one interface: a CDP frame at link up and every 30 seconds after.
#include "config/Config.h"
#include "interface/EthIntfStatus.h"
#include "orba/Clock.h"
#include "orba/ReactorSlot.h"
#include "strand/Pam.h"

namespace Cdp::Agent {

class CdpSm;

class CdpPamSm : public Orba::PtrInterface {
 public:
  /// Stores the values, creates reactors for the non-empty inputs (pam, clock, status) and
  /// runs `handleInitialized()`. The owner then inserts it and switches it on.
  CdpPamSm(Strand::IntfId intfId, Orba::Ptr<Bridging::Config const> const& bridgingConfig,
           Orba::Ptr<Strand::EthDevPam> const& pam, Orba::Ptr<Orba::Clock const> const& txClock,
           Orba::Ptr<Interface::EthPhyIntfStatus const> const& ethPhyIntfStatus, CdpSm* parent);

  Strand::IntfId intfId() const noexcept { return intfId_; }
  Orba::Ptr<Bridging::Config const> const& bridgingConfig() const noexcept { return bridgingConfig_; }
  Orba::Ptr<Strand::EthDevPam> pam() const;
  Orba::Ptr<Orba::Clock const> txClock() const;
  Orba::Ptr<Interface::EthPhyIntfStatus const> ethPhyIntfStatus() const;
  /// The firing time currently asked of the clock (+infinity: none).
  double txClockTimeMin() const;
  CdpSm* parent() const noexcept { return parent_; }
  bool initialized() const noexcept { return initialized_; }
  void initializedIs(bool v) noexcept { initialized_ = v; }

  /// Pointing an input at another entity, or at one where there was none, runs its handler
  /// once; a new clock takes over with a frame at once only while the link is up.
  void pamIs(Orba::Ptr<Strand::EthDevPam> const& v);
  Orba::Ptr<Strand::EthDevPam> pamDel();
  void txClockIs(Orba::Ptr<Orba::Clock const> const& v);
  Orba::Ptr<Orba::Clock const> txClockDel();
  void ethPhyIntfStatusIs(Orba::Ptr<Interface::EthPhyIntfStatus const> const& v);
  Orba::Ptr<Interface::EthPhyIntfStatus const> ethPhyIntfStatusDel();

  void handleInitialized();
  void handleLinkStatus();
  void handleTxClock();
  void doSendCdpFrame();
  void handlePamReadable();

  void hasNotificationActiveIs(bool active) override;
  /// Marks the three reactors as being destroyed, then this transmitter.
  void isBeingDestroyedIs(bool v) override;
  ORBA_TYPE_DECL

  class PamReactor;
  class TxClockReactor;
  class EthPhyIntfStatusReactor;

 private:
  ~CdpPamSm() override;
  bool linkUp() const;
  void handleTxClockRepointed();

  Strand::IntfId const intfId_;
  Orba::Ptr<Bridging::Config const> const bridgingConfig_;
  // A reactor made later takes the transmitter's current switch, so that one made before the
  // owner switches the transmitter on stays silent until then.
  Orba::ReactorSet reactors_;
  Orba::ReactorSlot<PamReactor, CdpPamSm> pam_{reactors_, this};
  Orba::ReactorSlot<TxClockReactor, CdpPamSm> txClock_{reactors_, this};
  Orba::ReactorSlot<EthPhyIntfStatusReactor, CdpPamSm> ethPhyIntfStatus_{reactors_, this};
  bool initialized_ = false;
  CdpSm* const parent_;
};

}  // namespace Cdp::Agent
