#include "cdp/CdpSm.h"

#include "agent/CdpTrace.h"
#include "cdp/CdpSmReactors.h"
#include "trackers/EthIntfStatusSm.h"
#include "trackers/EthLagIntfStatusSm.h"
#include "tx/CdpPamSm.h"

namespace Cdp::Agent {
namespace {

[[noreturn]] void throwDifferentValue(char const* attribute, Orba::Entity const* newValue,
                                      Orba::Entity const* currentValue) {
  Orba::throwNameInUseException(
      Orba::String8("Reinstantiating the pointer interface where constructor parameter attribute ") +
      attribute + " has a different value of " + Orba::stringValue(newValue) + " than the current value of " +
      Orba::stringValue(currentValue) + " not allowed");
}

template <class T>
Orba::Entity const* entity(Orba::Ptr<T> const& p) {
  return p.ptr();
}

}  // namespace

ORBA_TYPE_DEF(CdpSm, "CdpSm", Orba::PtrInterface)

Orba::Ptr<CdpSm> cdpSmFactory(Orba::Ptr<Interface::EthDevPamCollection> const& pamCollection,
                              Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> const& ethPhyIntfStatusDir,
                              Orba::Ptr<Cdp::CdpConfig const> const& cdpConfig,
                              Orba::Ptr<Interface::PamDesiredIntfDir> const& pamDesiredIntfDir,
                              Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                              Orba::Ptr<System::NetStatus const> const& netStatus,
                              Orba::Ptr<Ip::Status const> const& ipStatus,
                              Orba::Ptr<Interface::EthLagIntfStatusDir const> const& ethLagIntfStatusDir,
                              Orba::Ptr<EntityMib::Status const> const& entMib) {
  Orba::ValidPtr<CdpSm> sm(new CdpSm());
  sm->pamCollectionIs(pamCollection);
  sm->ethPhyIntfStatusDirIs(ethPhyIntfStatusDir);
  sm->cdpConfigIs(cdpConfig);
  sm->pamDesiredIntfDirIs(pamDesiredIntfDir);
  sm->bridgingConfigIs(bridgingConfig);
  sm->netStatusIs(netStatus);
  sm->ipStatusIs(ipStatus);
  sm->ethLagIntfStatusDirIs(ethLagIntfStatusDir);
  sm->entMibIs(entMib);
  sm->handleInitialized();
  sm->hasNotificationActiveIs(true);
  return sm;
}

CdpSm::CdpSm() = default;

CdpSm::~CdpSm() {
  // Reactors were retired by isBeingDestroyedIs before the last reference went.
  forEachReactor([](auto& r) {
    if (r) r->ownerIs(nullptr);
  });
  cdpPamSmDelAll();
  ethLagIntfStatusSmDelAll();
  ethIntfStatusSmDelAll();
}

template <class F>
void CdpSm::forEachReactor(F&& f) {
  f(pamCollection_);
  f(ethPhyIntfStatusDir_);
  f(cdpConfig_);
  f(netStatus_);
  f(ipStatus_);
  f(ethLagIntfStatusDir_);
  f(entMib_);
}

void CdpSm::hasNotificationActiveIs(bool active) {
  if (active == hasNotificationActive()) return;
  PtrInterface::hasNotificationActiveIs(active);
  forEachReactor([active](auto& r) {
    if (r) r->hasNotificationActiveIs(active);
  });
  for (auto it = cdpPamSm_.iterator(); it; ++it) (*it)->hasNotificationActiveIs(active);
  for (auto it = ethLagIntfStatusSm_.iterator(); it; ++it) (*it)->hasNotificationActiveIs(active);
  for (auto it = ethIntfStatusSm_.iterator(); it; ++it) (*it)->hasNotificationActiveIs(active);
}

void CdpSm::isBeingDestroyedIs(bool v) {
  forEachReactor([v](auto& r) {
    if (r) r->isBeingDestroyedIs(v);
  });
  PtrInterface::isBeingDestroyedIs(v);
}

// ---- inputs

template <class R, class T>
void CdpSm::inputIs(Orba::Ptr<R>& reactor, Orba::Ptr<T> const& v) {
  if (reactor && reactor->notifier() == v) return;
  if (reactor && !v) {
    inputDel(reactor);
    return;
  }
  if (reactor) {
    reactor->notifierIs(v);  // runs the re-point handler
    return;
  }
  if (!v) return;
  reactor = Orba::Ptr<R>(new R(this, v));
  reactor->hasNotificationActiveIs(true);
}

template <class R>
auto CdpSm::inputDel(Orba::Ptr<R>& reactor) {
  std::remove_const_t<typename R::Held> old;
  if (!reactor) return old;
  old = reactor->notifier();
  reactor->isBeingDestroyedIs(true);
  reactor->hasNotificationActiveIs(false);
  reactor->ownerIs(nullptr);
  reactor = nullptr;
  return old;
}

#define CDP_SM_INPUT(name, Type)                                                  \
  Orba::Ptr<Type> CdpSm::name() const { return name##_ ? name##_->notifier() : nullptr; } \
  void CdpSm::name##Is(Orba::Ptr<Type> const& v) { inputIs(name##_, v); }       \
  Orba::Ptr<Type> CdpSm::name##Del() { return inputDel(name##_); }

CDP_SM_INPUT(pamCollection, Interface::EthDevPamCollection)
CDP_SM_INPUT(ethPhyIntfStatusDir, Interface::AllEthPhyIntfStatusDir const)
CDP_SM_INPUT(cdpConfig, Cdp::CdpConfig const)
CDP_SM_INPUT(netStatus, System::NetStatus const)
CDP_SM_INPUT(ipStatus, Ip::Status const)
CDP_SM_INPUT(ethLagIntfStatusDir, Interface::EthLagIntfStatusDir const)
CDP_SM_INPUT(entMib, EntityMib::Status const)
#undef CDP_SM_INPUT

// ---- initialization

void CdpSm::handleInitialized() {
  CDP_TRACE(8, "handleInitialized", "void Cdp::Agent::CdpSm::handleInitialized()");
  if (!CDP_CHECK("handleInitialized", !initialized())) return;
  initializedIs(true);
  handleHostName();
  handleSoftwareVersion();
  Orba::Ptr<Interface::EthDevPamCollection> const pams = pamCollection();
  if (!CDP_CHECK_AS("handleInitialized", pams && pams->intfPams() == 0, "pamCollection()->intfPams() == 0") &&
      pams) {
    // Packet access opened before us: give it its transmitters as if it had just opened.
    for (auto it = pams->intfPamIteratorConst(); it; ++it) handlePam(it.key());
  }
  handleIntfNames();
  handleLagNames();
}

// ---- transmitters

Orba::Ptr<CdpPamSm> CdpSm::cdpPamSm(Strand::IntfId intfId) const {
  auto const* m = cdpPamSm_.find(intfId);
  return m ? *m : nullptr;
}

Orba::Ptr<CdpPamSm> CdpSm::cdpPamSmIs(Strand::IntfId intfId, Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                                      Orba::Ptr<Strand::EthDevPam> const& pam,
                                      Orba::Ptr<Orba::Clock const> const& txClock,
                                      Orba::Ptr<Interface::EthPhyIntfStatus const> const& ethPhyIntfStatus) {
  if (Orba::Ptr<CdpPamSm> m = cdpPamSm(intfId)) {
    if (m->bridgingConfig() != bridgingConfig)
      throwDifferentValue("_bridgingConfig", entity(bridgingConfig), entity(m->bridgingConfig()));
    if (m->pam() != pam) throwDifferentValue("_pam", entity(pam), entity(m->pam()));
    if (m->txClock() != txClock) throwDifferentValue("_txClock", entity(txClock), entity(m->txClock()));
    if (m->ethPhyIntfStatus() != ethPhyIntfStatus)
      throwDifferentValue("_ethPhyIntfStatus", entity(ethPhyIntfStatus), entity(m->ethPhyIntfStatus()));
    return m;
  }
  return newCdpPamSm(intfId, bridgingConfig, pam, txClock, ethPhyIntfStatus);
}

Orba::Ptr<CdpPamSm> CdpSm::newCdpPamSm(Strand::IntfId intfId, Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                                       Orba::Ptr<Strand::EthDevPam> const& pam,
                                       Orba::Ptr<Orba::Clock const> const& txClock,
                                       Orba::Ptr<Interface::EthPhyIntfStatus const> const& ethPhyIntfStatus) {
  Orba::ValidPtr<CdpPamSm> m(new CdpPamSm(intfId, bridgingConfig, pam, txClock, ethPhyIntfStatus, this));
  m->hasNotificationActiveIs(true);
  cdpPamSm_.set(intfId, m);
  return m;
}

Orba::Ptr<CdpPamSm> CdpSm::cdpPamSmDel(Strand::IntfId intfId) {
  auto m = cdpPamSm_.take(intfId);
  return m ? *m : nullptr;
}

Orba::Ptr<CdpPamSm> CdpSm::cdpPamSmDel(CdpPamSmIterator& it) { return cdpPamSmDel(Strand::IntfId(it.key())); }

void CdpSm::cdpPamSmDelAll() {
  for (auto it = cdpPamSm_.iterator(); it; ++it) cdpPamSmDel(it);
}

// ---- Ethernet trackers

Orba::Ptr<EthIntfStatusSm> CdpSm::ethIntfStatusSm(Strand::IntfId intfId) const {
  auto const* m = ethIntfStatusSm_.find(intfId);
  return m ? *m : nullptr;
}

Orba::Ptr<EthIntfStatusSm> CdpSm::ethIntfStatusSmIs(Orba::Ptr<Interface::EthIntfStatus const> const& intfStatus) {
  Orba::ValidPtr<Interface::EthIntfStatus const> status(intfStatus);
  if (Orba::Ptr<EthIntfStatusSm> m = ethIntfStatusSm(status->intfId())) {
    if (m->intfStatus() != intfStatus)
      throwDifferentValue("_intfStatus", entity(intfStatus), entity(m->intfStatus()));
    return m;
  }
  return newEthIntfStatusSm(intfStatus);
}

Orba::Ptr<EthIntfStatusSm> CdpSm::newEthIntfStatusSm(Orba::Ptr<Interface::EthIntfStatus const> const& intfStatus) {
  Orba::ValidPtr<EthIntfStatusSm> m = ethIntfStatusSmFactory(intfStatus, this);
  ethIntfStatusSm_.set(m->intfId(), m);
  return m;
}

Orba::Ptr<EthIntfStatusSm> CdpSm::ethIntfStatusSmDel(Strand::IntfId intfId) {
  auto m = ethIntfStatusSm_.take(intfId);
  return m ? *m : nullptr;
}

Orba::Ptr<EthIntfStatusSm> CdpSm::ethIntfStatusSmDel(EthIntfStatusSmIterator& it) {
  return ethIntfStatusSmDel(Strand::IntfId(it.key()));
}

void CdpSm::ethIntfStatusSmDelAll() {
  for (auto it = ethIntfStatusSm_.iterator(); it; ++it) ethIntfStatusSmDel(it);
}

// ---- port-channel trackers

Orba::Ptr<EthLagIntfStatusSm> CdpSm::ethLagIntfStatusSm(Strand::IntfId intfId) const {
  auto const* m = ethLagIntfStatusSm_.find(intfId);
  return m ? *m : nullptr;
}

Orba::Ptr<EthLagIntfStatusSm> CdpSm::ethLagIntfStatusSmIs(Orba::Ptr<Interface::EthLagIntfStatus const> const& s) {
  Orba::ValidPtr<Interface::EthLagIntfStatus const> status(s);
  if (Orba::Ptr<EthLagIntfStatusSm> m = ethLagIntfStatusSm(status->intfId())) {
    if (m->ethLagIntfStatus() != s) throwDifferentValue("_ethLagIntfStatus", entity(s), entity(m->ethLagIntfStatus()));
    return m;
  }
  return newEthLagIntfStatusSm(s);
}

Orba::Ptr<EthLagIntfStatusSm> CdpSm::newEthLagIntfStatusSm(Orba::Ptr<Interface::EthLagIntfStatus const> const& s) {
  Orba::ValidPtr<EthLagIntfStatusSm> m = ethLagIntfStatusSmFactory(s, this);
  ethLagIntfStatusSm_.set(m->intfId(), m);
  return m;
}

Orba::Ptr<EthLagIntfStatusSm> CdpSm::ethLagIntfStatusSmDel(Strand::IntfId intfId) {
  auto m = ethLagIntfStatusSm_.take(intfId);
  return m ? *m : nullptr;
}

Orba::Ptr<EthLagIntfStatusSm> CdpSm::ethLagIntfStatusSmDel(EthLagIntfStatusSmIterator& it) {
  return ethLagIntfStatusSmDel(Strand::IntfId(it.key()));
}

void CdpSm::ethLagIntfStatusSmDelAll() {
  for (auto it = ethLagIntfStatusSm_.iterator(); it; ++it) ethLagIntfStatusSmDel(it);
}

}  // namespace Cdp::Agent
