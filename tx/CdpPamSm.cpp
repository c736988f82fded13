#include "tx/CdpPamSm.h"

#include <ostream>

#include "trace/CdpTrace.h"
#include "cdp/CdpSm.h"
#include "strand/Pkt.h"
#include "tx/wire/CdpFrame.h"
#include "tx/wire/CdpProtocol.h"

namespace Cdp::Agent {

class CdpPamSm::PamReactor : public Orba::OwnedReactor<Strand::EthDevPam::Notifiee, CdpPamSm> {
 public:
  using OwnedReactor::OwnedReactor;
  void onReadableCount() override { if (owner_) owner_->handlePamReadable(); }
};

class CdpPamSm::TxClockReactor : public Orba::OwnedReactor<Orba::Clock::NotifieeConst, CdpPamSm> {
 public:
  using OwnedReactor::OwnedReactor;
  void onTime() override { if (owner_) owner_->handleTxClock(); }
};

class CdpPamSm::EthPhyIntfStatusReactor
    : public Orba::OwnedReactor<Interface::EthPhyIntfStatus::NotifieeConst, CdpPamSm> {
 public:
  using OwnedReactor::OwnedReactor;
  void onLinkStatus() override { if (owner_) owner_->handleLinkStatus(); }
};

namespace {

// What the frame says, read from the transmitter and its CdpSm while the frame is built.
// Lives on the stack: a frame costs no allocation beyond its packet.
class FrameSource final : public CdpFrameSource {
 public:
  explicit FrameSource(CdpPamSm const& tx) : tx_(tx), status_(tx.ethPhyIntfStatus()), sm_(tx.parent()) {}

  Strand::EthAddr const& srcAddr() override { return status_ ? status_->addr() : noAddr(); }
  Strand::EthAddr const& deviceAddr() override {
    return tx_.bridgingConfig() ? tx_.bridgingConfig()->bridgeMacAddr() : noAddr();
  }
  std::string const& portId() override { return tx_.intfId().stringValue(); }
  // An empty version is looked up again for every frame until the entity MIB provides one.
  std::string const& softwareVersion() override {
    if (!sm_) return noText();
    if (sm_->softwareVersion().empty()) sm_->handleSoftwareVersion();
    return sm_->softwareVersion();
  }
  std::string const& hostName() override { return sm_ ? sm_->hostName() : noText(); }
  // With level 8 on, every frame looks the address up, and traces it, as it is sent.
  Strand::IpAddr managementAddr() override {
    if (!sm_) return Strand::IpAddr();
    return cdpTrace().isEnabled(8) ? sm_->getManagementIpAddr() : sm_->managementIpAddr();
  }

 private:
  static Strand::EthAddr const& noAddr() noexcept {
    static constexpr Strand::EthAddr none;
    return none;
  }
  static std::string const& noText() noexcept {
    static std::string const none;
    return none;
  }

  CdpPamSm const& tx_;
  Orba::Ptr<Interface::EthPhyIntfStatus const> const status_;
  CdpSm* const sm_;
};

}  // namespace

ORBA_TYPE_DEF(CdpPamSm, "CdpPamSm", Orba::PtrInterface)

CdpPamSm::CdpPamSm(Strand::IntfId intfId, Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                   Orba::Ptr<Strand::EthDevPam> const& pam, Orba::Ptr<Orba::Clock const> const& txClock,
                   Orba::Ptr<Interface::EthPhyIntfStatus const> const& ethPhyIntfStatus, CdpSm* parent)
    : intfId_(intfId), bridgingConfig_(bridgingConfig), parent_(parent) {
  pam_.notifierIs(pam, false);
  txClock_.notifierIs(txClock, false);
  ethPhyIntfStatus_.notifierIs(ethPhyIntfStatus, false);
  handleInitialized();
}

// A reactor still held elsewhere (by a notification in progress) must not reach us once we
// are gone; isBeingDestroyedIs has retired them all.
CdpPamSm::~CdpPamSm() { reactors_.doTeardown(); }

void CdpPamSm::hasNotificationActiveIs(bool active) { reactors_.hasNotificationActiveIs(*this, active); }

void CdpPamSm::isBeingDestroyedIs(bool v) { reactors_.isBeingDestroyedIs(*this, v); }

// ---- inputs: pointing one at another entity, or at one where there was none, runs its handler once

Orba::Ptr<Strand::EthDevPam> CdpPamSm::pam() const { return pam_.notifier(); }
Orba::Ptr<Orba::Clock const> CdpPamSm::txClock() const { return txClock_.notifier(); }
Orba::Ptr<Interface::EthPhyIntfStatus const> CdpPamSm::ethPhyIntfStatus() const { return ethPhyIntfStatus_.notifier(); }
double CdpPamSm::txClockTimeMin() const { return txClock_.empty() ? Orba::Clock::never : txClock_->timeMin(); }

void CdpPamSm::pamIs(Orba::Ptr<Strand::EthDevPam> const& v) {
  if (pam_.notifierIs(v, hasNotificationActive())) handlePamReadable();
}
Orba::Ptr<Strand::EthDevPam> CdpPamSm::pamDel() { return pam_.notifierDel(); }
void CdpPamSm::txClockIs(Orba::Ptr<Orba::Clock const> const& v) {
  if (txClock_.notifierIs(v, hasNotificationActive())) handleTxClockRepointed();
}
Orba::Ptr<Orba::Clock const> CdpPamSm::txClockDel() { return txClock_.notifierDel(); }
void CdpPamSm::ethPhyIntfStatusIs(Orba::Ptr<Interface::EthPhyIntfStatus const> const& v) {
  if (ethPhyIntfStatus_.notifierIs(v, hasNotificationActive())) handleLinkStatus();
}
Orba::Ptr<Interface::EthPhyIntfStatus const> CdpPamSm::ethPhyIntfStatusDel() { return ethPhyIntfStatus_.notifierDel(); }

// ---- handlers

void CdpPamSm::handleInitialized() {
  CDP_TRACE_FUNCTION(8);
  if (!CDP_CHECK("handleInitialized", !initialized())) return;
  // Without a status the link is unknown: stay uninitialized, so that nothing is ever sent.
  if (!CDP_CHECK("handleInitialized", ethPhyIntfStatus())) return;
  initializedIs(true);
  handleLinkStatus();
}

// Every code but "down" counts as up; a status removed later counts as down.
bool CdpPamSm::linkUp() const {
  Orba::Ptr<Interface::EthPhyIntfStatus const> const status = ethPhyIntfStatus();
  return status && status->linkStatus() != Interface::linkDown;
}

void CdpPamSm::handleLinkStatus() {
  if (!initialized()) return;
  CDP_TRACE_FUNCTION(8);
  bool const up = linkUp();
  if (up) CDP_TRACE(8, "handleLinkStatus", "link up " << intfId_);
  else CDP_TRACE(8, "handleLinkStatus", "link down " << intfId_);
  if (!txClock_.empty()) txClock_->timeMinIs(up ? 0 : Orba::Clock::never);
}

void CdpPamSm::handleTxClock() {
  if (!initialized()) return;
  CDP_TRACE_FUNCTION(8);
  Orba::Ptr<CdpPamSm> const self(this);  // sending may close the packet access and drop us
  doSendCdpFrame();
  if (!txClock_.empty()) txClock_->timeMinIs(CDP_TRANSMIT_INTERVAL + txClock_->notifier()->now());
}

// A new clock takes over the sending at once; on a down link it must not send a frame.
void CdpPamSm::handleTxClockRepointed() {
  if (linkUp()) handleTxClock();
}

void CdpPamSm::doSendCdpFrame() {
  CDP_TRACE_FUNCTION(8);
  Orba::Ptr<Strand::Pkt> const pkt = Strand::globalPktManager()->newPkt();
  if (!pkt) {
    CDP_TRACE(0, "doSendCdpFrame", "Packet allocation failed");
    return;
  }
  FrameSource source(*this);
  if (doBuildCdpFrame(*pkt, source) == 0) return;  // the builder has reported why
  if (Orba::Ptr<Strand::EthDevPam> const p = pam()) p->txPkt(pkt);
}

// Takes at most one packet: each queued frame notifies once.
void CdpPamSm::handlePamReadable() {
  CDP_TRACE_FUNCTION(8);
  if (!initialized()) { CDP_TRACE(8, "handlePamReadable", "not initialized at line " << __LINE__); return; }
  Orba::Ptr<Strand::EthDevPam> const p = pam();
  if (!p) {
    CDP_TRACE(1, "handlePamReadable", "no pam ");
    return;
  }
  Orba::Ptr<Strand::Pkt> const pkt = p->rxPkt();
  if (!pkt) {
    CDP_TRACE(1, "handlePamReadable", "pam set, no packet ");
    return;
  }
  // The receive filter accepts nothing; the packet is dropped here and sending goes on.
  CDP_TRACE(0, "handlePamReadable", "Error: Received a packet");
  CDP_CHECK("handlePamReadable", 0);
}

}  // namespace Cdp::Agent
