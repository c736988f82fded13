#include "tx/CdpPamSm.h"

#include <ostream>
#include <type_traits>

#include "agent/CdpTrace.h"
#include "cdp/CdpSm.h"
#include "strand/Pkt.h"
#include "tx/wire/CdpFrame.h"
#include "tx/wire/CdpProtocol.h"

namespace Cdp::Agent {

/// A reactor with a plain back-reference to its transmitter; without one it runs nothing.
template <class Base>
class CdpPamSmReactor : public Base {
 public:
  explicit CdpPamSmReactor(CdpPamSm* owner) noexcept : owner_(owner) {}
  void ownerIs(CdpPamSm* owner) noexcept { owner_ = owner; }

 protected:
  CdpPamSm* owner_;
};

class CdpPamSm::PamReactor : public CdpPamSmReactor<Strand::EthDevPam::Notifiee> {
 public:
  using CdpPamSmReactor::CdpPamSmReactor;
  void onReadableCount() override {
    if (owner_) owner_->handlePamReadable();
  }
};

class CdpPamSm::TxClockReactor : public CdpPamSmReactor<Orba::Clock::NotifieeConst> {
 public:
  using CdpPamSmReactor::CdpPamSmReactor;
  void onTime() override {
    if (owner_) owner_->handleTxClock();
  }
};

class CdpPamSm::EthPhyIntfStatusReactor : public CdpPamSmReactor<Interface::EthPhyIntfStatus::NotifieeConst> {
 public:
  using CdpPamSmReactor::CdpPamSmReactor;
  void onLinkStatus() override {
    if (owner_) owner_->handleLinkStatus();
  }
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
  Strand::IpAddr managementAddr() override { return sm_ ? sm_->getManagementIpAddr() : Strand::IpAddr(); }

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

template <class F>
void CdpPamSm::forEachReactor(F&& f) {
  f(pam_);
  f(txClock_);
  f(ethPhyIntfStatus_);
}

CdpPamSm::CdpPamSm(Strand::IntfId intfId, Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                   Orba::Ptr<Strand::EthDevPam> const& pam, Orba::Ptr<Orba::Clock const> const& txClock,
                   Orba::Ptr<Interface::EthPhyIntfStatus const> const& ethPhyIntfStatus, CdpSm* parent)
    : intfId_(intfId), bridgingConfig_(bridgingConfig), parent_(parent) {
  if (pam) pam_ = newReactor<PamReactor>(pam);
  if (txClock) txClock_ = newReactor<TxClockReactor>(txClock);
  if (ethPhyIntfStatus) ethPhyIntfStatus_ = newReactor<EthPhyIntfStatusReactor>(ethPhyIntfStatus);
  handleInitialized();
}

CdpPamSm::~CdpPamSm() {
  // The reactors were marked by isBeingDestroyedIs; a reactor still held elsewhere (by a
  // notification in progress) must not reach us once we are gone.
  forEachReactor([](auto& r) {
    if (r) r->ownerIs(nullptr);
  });
}

void CdpPamSm::hasNotificationActiveIs(bool active) {
  PtrInterface::hasNotificationActiveIs(active);
  forEachReactor([active](auto& r) {
    if (r) r->hasNotificationActiveIs(active);
  });
}

void CdpPamSm::isBeingDestroyedIs(bool v) {
  forEachReactor([v](auto& r) {
    if (r) r->isBeingDestroyedIs(v);
  });
  PtrInterface::isBeingDestroyedIs(v);
}

// ---- inputs

Orba::Ptr<Strand::EthDevPam> CdpPamSm::pam() const { return pam_ ? pam_->notifier() : nullptr; }
Orba::Ptr<Orba::Clock const> CdpPamSm::txClock() const { return txClock_ ? txClock_->notifier() : nullptr; }
Orba::Ptr<Interface::EthPhyIntfStatus const> CdpPamSm::ethPhyIntfStatus() const {
  return ethPhyIntfStatus_ ? ethPhyIntfStatus_->notifier() : nullptr;
}
double CdpPamSm::txClockTimeMin() const { return txClock_ ? txClock_->timeMin() : Orba::Clock::never; }

// A reactor made later takes the transmitter's current switch, so that one made before the
// owner switches the transmitter on stays silent until then.
template <class R, class T>
Orba::Ptr<R> CdpPamSm::newReactor(Orba::Ptr<T> const& notifier) {
  Orba::Ptr<R> r(new R(this));
  r->notifierIs(notifier);
  r->hasNotificationActiveIs(hasNotificationActive());
  return r;
}

template <class R>
auto CdpPamSm::inputDel(Orba::Ptr<R>& reactor) {
  std::decay_t<decltype(reactor->notifier())> old;
  if (!reactor) return old;
  old = reactor->notifier();
  reactor->isBeingDestroyedIs(true);
  reactor->hasNotificationActiveIs(false);
  reactor->ownerIs(nullptr);
  reactor = nullptr;  // a clock reactor takes its pending firing with it
  return old;
}

// Pointing an input at another entity, or at one where there was none, runs its handler once.
template <class R, class T>
void CdpPamSm::inputIs(Orba::Ptr<R>& reactor, Orba::Ptr<T> const& v, void (CdpPamSm::*handler)()) {
  if (!v) {
    inputDel(reactor);
    return;
  }
  if (reactor && reactor->notifier() == v) return;
  if (reactor) reactor->notifierIs(v);
  else reactor = newReactor<R>(v);
  (this->*handler)();
}

void CdpPamSm::pamIs(Orba::Ptr<Strand::EthDevPam> const& v) { inputIs(pam_, v, &CdpPamSm::handlePamReadable); }
Orba::Ptr<Strand::EthDevPam> CdpPamSm::pamDel() { return inputDel(pam_); }
void CdpPamSm::txClockIs(Orba::Ptr<Orba::Clock const> const& v) {
  inputIs(txClock_, v, &CdpPamSm::handleTxClockRepointed);
}
Orba::Ptr<Orba::Clock const> CdpPamSm::txClockDel() { return inputDel(txClock_); }
void CdpPamSm::ethPhyIntfStatusIs(Orba::Ptr<Interface::EthPhyIntfStatus const> const& v) {
  inputIs(ethPhyIntfStatus_, v, &CdpPamSm::handleLinkStatus);
}
Orba::Ptr<Interface::EthPhyIntfStatus const> CdpPamSm::ethPhyIntfStatusDel() { return inputDel(ethPhyIntfStatus_); }

// ---- handlers

void CdpPamSm::handleInitialized() {
  CDP_TRACE(8, "handleInitialized", "void Cdp::Agent::CdpPamSm::handleInitialized()");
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
  CDP_TRACE(8, "handleLinkStatus", "void Cdp::Agent::CdpPamSm::handleLinkStatus()");
  bool const up = linkUp();
  if (up) CDP_TRACE(8, "handleLinkStatus", "link up " << intfId_);
  else CDP_TRACE(8, "handleLinkStatus", "link down " << intfId_);
  if (txClock_) txClock_->timeMinIs(up ? 0 : Orba::Clock::never);
}

void CdpPamSm::handleTxClock() {
  if (!initialized()) return;
  CDP_TRACE(8, "handleTxClock", "void Cdp::Agent::CdpPamSm::handleTxClock()");
  Orba::Ptr<CdpPamSm> const self(this);  // sending may close the packet access and drop us
  doSendCdpFrame();
  if (txClock_) txClock_->timeMinIs(CDP_TRANSMIT_INTERVAL + txClock_->notifier()->now());
}

// A new clock takes over the sending at once; on a down link it must not send a frame.
void CdpPamSm::handleTxClockRepointed() {
  if (linkUp()) handleTxClock();
}

void CdpPamSm::doSendCdpFrame() {
  CDP_TRACE(8, "doSendCdpFrame", "void Cdp::Agent::CdpPamSm::doSendCdpFrame()");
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
  CDP_TRACE(8, "handlePamReadable", "void Cdp::Agent::CdpPamSm::handlePamReadable()");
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
