/*
 * Assembles the agent's state machine from its inputs and keeps three collections keyed by
 * interface: transmitters, Ethernet trackers and port-channel trackers. The factory stores the
 * inputs first, then runs initialization, which reads them, and turns notifications on last. The
 * "Is" accessors for members return an existing one only if it was built on the same entities, and
 * throw otherwise, so a changed input means deleting the member before asking again. Turning
 * notifications on or off passes through the reactor set and then on to the members of all three
 * collections. The destructor tears down the reactors before it empties the collections.
 */
#include "cdp/CdpSm.h"

#include "trace/CdpTrace.h"
#include "cdp/CdpSmReactors.h"
#include "trackers/EthIntfStatusSm.h"
#include "trackers/EthLagIntfStatusSm.h"
#include "tx/CdpPamSm.h"

namespace Cdp::Agent {
namespace {

// Being noreturn, it lets callers compare one attribute after another and then return the existing
// member with no error path of their own.
[[noreturn]] void throwDifferentValue(char const* attribute, Orba::Entity const* newValue,
                                      Orba::Entity const* currentValue) {
  Orba::throwNameInUseException(
      Orba::String8("Reinstantiating the pointer interface where constructor parameter attribute ") +
      attribute + " has a different value of " + Orba::stringValue(newValue) + " than the current value of " +
      Orba::stringValue(currentValue) + " not allowed");
}

// Views pointers of different entity types as one base type, so a single non-template throw
// function serves every attribute.
template <class T>
Orba::Entity const* entity(Orba::Ptr<T> const& p) {
  return p.ptr();
}

// What the three collections share: members keyed by interface, removable while iterated.
template <class C>
auto memberOf(C const& c, Strand::IntfId id) {
  // The lookup yields a pointer to the stored pointer, null when the id is absent. The result is
  // returned by value, so the caller's reference outlives a later removal from the collection.
  auto const* m = c.find(id);
  return m ? *m : nullptr;
}

// Hands the removed member to the caller. If the result is ignored and nobody else refers to the
// member, it is destroyed at the end of that call. An id without a member gives null.
template <class C>
auto memberTake(C& c, Strand::IntfId id) {
  auto m = c.take(id);
  return m ? *m : nullptr;
}

/// Keys a new tracker by the interface id of its status.
template <class C, class T>
Orba::Ptr<T> memberAdd(C& c, Orba::Ptr<T> const& made) {
  Orba::ValidPtr<T> const m(made);
  // The key is read from the tracker itself, so it cannot disagree with the status the tracker
  // reports.
  c.set(m->intfId(), m);
  return m;
}

template <class C>
void memberTakeAll(C& c) {
  // Takes each member out while the walk stands on it, which relies on the iterator surviving
  // removal of its current element. The returned references are dropped straight away.
  for (auto it = c.iterator(); it; ++it) memberTake(c, it.key());
}

/// Create-or-return of a tracker on `status`: the one held must watch the same entity.
template <class C, class T, class Watched, class Create>
auto trackerIs(C& c, Orba::Ptr<T> const& status, char const* attribute, Watched watched, Create create) {
  Orba::ValidPtr<T> const valid(status);
  if (auto m = memberOf(c, valid->intfId())) {
    // Compares the watched entity, not just the interface id. With a tracker on status A, asking
    // again with A returns that tracker, while a status B carrying the same id throws instead of
    // replacing it.
    if (((*m).*watched)() != status) throwDifferentValue(attribute, entity(status), entity(((*m).*watched)()));
    return m;
  }
  return create(status);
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
  // Must follow all the setters: it reads the network status, entity MIB and packet access, and
  // building transmitters also needs the status directory and bridging configuration.
  sm->handleInitialized();
  sm->hasNotificationActiveIs(true);
  return sm;
}

CdpSm::CdpSm() = default;

CdpSm::~CdpSm() {
  // Reactors were retired by isBeingDestroyedIs before the last reference went.
  reactors_.doTeardown();
  // Emptied explicitly while the other fields still exist. Left to implicit destruction, the
  // port-channel requests, declared after the collections, would go before the trackers that keep
  // them, and the Ethernet trackers would go before the transmitters.
  cdpPamSmDelAll();
  ethLagIntfStatusSmDelAll();
  ethIntfStatusSmDelAll();
}

void CdpSm::hasNotificationActiveIs(bool active) {
  // No IP change is heard while notifications are off, so an address remembered from an earlier
  // active period could be stale once they are on again.
  managementIpAddrChanged();
  // A false result from the reactor set ends the call here, leaving the members as they are.
  if (!reactors_.hasNotificationActiveIs(*this, active)) return;
  for (auto it = cdpPamSm_.iterator(); it; ++it) (*it)->hasNotificationActiveIs(active);
  for (auto it = ethLagIntfStatusSm_.iterator(); it; ++it) (*it)->hasNotificationActiveIs(active);
  for (auto it = ethIntfStatusSm_.iterator(); it; ++it) (*it)->hasNotificationActiveIs(active);
}

void CdpSm::isBeingDestroyedIs(bool v) { reactors_.isBeingDestroyedIs(*this, v); }

// ---- inputs: each watched one is the notifier of its reactor

Orba::Ptr<Interface::EthDevPamCollection> CdpSm::pamCollection() const { return pamCollection_.notifier(); }
Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> CdpSm::ethPhyIntfStatusDir() const { return ethPhyIntfStatusDir_.notifier(); }
Orba::Ptr<Cdp::CdpConfig const> CdpSm::cdpConfig() const { return cdpConfig_.notifier(); }
Orba::Ptr<System::NetStatus const> CdpSm::netStatus() const { return netStatus_.notifier(); }
Orba::Ptr<Ip::Status const> CdpSm::ipStatus() const { return ipStatus_.notifier(); }
Orba::Ptr<Interface::EthLagIntfStatusDir const> CdpSm::ethLagIntfStatusDir() const { return ethLagIntfStatusDir_.notifier(); }
Orba::Ptr<EntityMib::Status const> CdpSm::entMib() const { return entMib_.notifier(); }

// Switched on at once: the factory switches this CdpSm on only after it has set them all.
void CdpSm::pamCollectionIs(Orba::Ptr<Interface::EthDevPamCollection> const& v) { pamCollection_.notifierIs(v, true); }
void CdpSm::ethPhyIntfStatusDirIs(Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> const& v) { ethPhyIntfStatusDir_.notifierIs(v, true); }
void CdpSm::cdpConfigIs(Orba::Ptr<Cdp::CdpConfig const> const& v) { cdpConfig_.notifierIs(v, true); }
void CdpSm::netStatusIs(Orba::Ptr<System::NetStatus const> const& v) { netStatus_.notifierIs(v, true); }
void CdpSm::ipStatusIs(Orba::Ptr<Ip::Status const> const& v) {
  // The remembered address came from the previous IP status, so it is forgotten before the new one
  // takes its place.
  managementIpAddrChanged();
  ipStatus_.notifierIs(v, true);
}
void CdpSm::ethLagIntfStatusDirIs(Orba::Ptr<Interface::EthLagIntfStatusDir const> const& v) { ethLagIntfStatusDir_.notifierIs(v, true); }
void CdpSm::entMibIs(Orba::Ptr<EntityMib::Status const> const& v) { entMib_.notifierIs(v, true); }

Orba::Ptr<Interface::EthDevPamCollection> CdpSm::pamCollectionDel() { return pamCollection_.notifierDel(); }
Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> CdpSm::ethPhyIntfStatusDirDel() { return ethPhyIntfStatusDir_.notifierDel(); }
Orba::Ptr<Cdp::CdpConfig const> CdpSm::cdpConfigDel() { return cdpConfig_.notifierDel(); }
Orba::Ptr<System::NetStatus const> CdpSm::netStatusDel() { return netStatus_.notifierDel(); }
Orba::Ptr<Ip::Status const> CdpSm::ipStatusDel() {
  // With no IP status left, the next lookup yields a default address instead of the remembered
  // one.
  managementIpAddrChanged();
  return ipStatus_.notifierDel();
}
Orba::Ptr<Interface::EthLagIntfStatusDir const> CdpSm::ethLagIntfStatusDirDel() { return ethLagIntfStatusDir_.notifierDel(); }
Orba::Ptr<EntityMib::Status const> CdpSm::entMibDel() { return entMib_.notifierDel(); }

// ---- initialization

void CdpSm::handleInitialized() {
  CDP_TRACE_FUNCTION(8);
  // A repeated call is reported and changes nothing.
  if (!CDP_CHECK("handleInitialized", !initialized())) return;
  // Set before the packet-access walk below, because handlePam refuses to act on an interface
  // until this flag is true.
  initializedIs(true);
  handleHostName();
  handleSoftwareVersion();
  Orba::Ptr<Interface::EthDevPamCollection> const pams = pamCollection();
  // The check fails for a null collection as well as a filled one, hence the second test of pams.
  // With two entries it reports and handlePam runs twice; with null it reports and skips the loop;
  // with an empty collection it does neither.
  if (!CDP_CHECK_AS("handleInitialized", pams && pams->intfPams() == 0, "pamCollection()->intfPams() == 0") &&
      pams) {
    // Packet access opened before us: give it its transmitters as if it had just opened.
    for (auto it = pams->intfPamIteratorConst(); it; ++it) handlePam(it.key());
  }
  handleIntfNames();
  handleLagNames();
}

// ---- transmitters

Orba::Ptr<CdpPamSm> CdpSm::cdpPamSm(Strand::IntfId intfId) const { return memberOf(cdpPamSm_, intfId); }

// Returns the existing transmitter only if all four build inputs match by identity; the first
// mismatch throws. To move an interface to a new status, remove its transmitter with cdpPamSmDel
// first, as transmitterIs does.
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

// Does not look for an existing transmitter under this id; cdpPamSmIs makes that check before
// calling.
Orba::Ptr<CdpPamSm> CdpSm::newCdpPamSm(Strand::IntfId intfId, Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                                       Orba::Ptr<Strand::EthDevPam> const& pam,
                                       Orba::Ptr<Orba::Clock const> const& txClock,
                                       Orba::Ptr<Interface::EthPhyIntfStatus const> const& ethPhyIntfStatus) {
  Orba::ValidPtr<CdpPamSm> m(new CdpPamSm(intfId, bridgingConfig, pam, txClock, ethPhyIntfStatus, this));
  // Switched on before it enters the collection, whatever the state of this CdpSm. Those made
  // during initialization are therefore already on when the factory activates the whole.
  m->hasNotificationActiveIs(true);
  cdpPamSm_.set(intfId, m);
  return m;
}

Orba::Ptr<CdpPamSm> CdpSm::cdpPamSmDel(Strand::IntfId intfId) { return memberTake(cdpPamSm_, intfId); }
// Removes the member under the iterator without advancing it, so the caller's loop still does its
// own increment.
Orba::Ptr<CdpPamSm> CdpSm::cdpPamSmDel(CdpPamSmIterator& it) { return cdpPamSmDel(it.key()); }
void CdpSm::cdpPamSmDelAll() { memberTakeAll(cdpPamSm_); }

// ---- trackers

Orba::Ptr<EthIntfStatusSm> CdpSm::ethIntfStatusSm(Strand::IntfId id) const { return memberOf(ethIntfStatusSm_, id); }
Orba::Ptr<EthLagIntfStatusSm> CdpSm::ethLagIntfStatusSm(Strand::IntfId id) const {
  return memberOf(ethLagIntfStatusSm_, id);
}

Orba::Ptr<EthIntfStatusSm> CdpSm::ethIntfStatusSmIs(Orba::Ptr<Interface::EthIntfStatus const> const& intfStatus) {
  // The lambda is called, if at all, before trackerIs returns, so capturing this does not outlive
  // the call. It runs only when the id has no tracker yet.
  return trackerIs(ethIntfStatusSm_, intfStatus, "_intfStatus", &EthIntfStatusSm::intfStatus,
                   [this](auto const& s) { return newEthIntfStatusSm(s); });
}
Orba::Ptr<EthLagIntfStatusSm> CdpSm::ethLagIntfStatusSmIs(Orba::Ptr<Interface::EthLagIntfStatus const> const& s) {
  return trackerIs(ethLagIntfStatusSm_, s, "_ethLagIntfStatus", &EthLagIntfStatusSm::ethLagIntfStatus,
                   [this](auto const& status) { return newEthLagIntfStatusSm(status); });
}

Orba::Ptr<EthIntfStatusSm> CdpSm::newEthIntfStatusSm(Orba::Ptr<Interface::EthIntfStatus const> const& intfStatus) {
  return memberAdd(ethIntfStatusSm_, ethIntfStatusSmFactory(intfStatus, this));
}
Orba::Ptr<EthLagIntfStatusSm> CdpSm::newEthLagIntfStatusSm(Orba::Ptr<Interface::EthLagIntfStatus const> const& s) {
  return memberAdd(ethLagIntfStatusSm_, ethLagIntfStatusSmFactory(s, this));
}

Orba::Ptr<EthIntfStatusSm> CdpSm::ethIntfStatusSmDel(Strand::IntfId id) { return memberTake(ethIntfStatusSm_, id); }
Orba::Ptr<EthLagIntfStatusSm> CdpSm::ethLagIntfStatusSmDel(Strand::IntfId id) {
  return memberTake(ethLagIntfStatusSm_, id);
}
// As with transmitters, the iterator is left where it is and the caller advances it.
Orba::Ptr<EthIntfStatusSm> CdpSm::ethIntfStatusSmDel(EthIntfStatusSmIterator& it) {
  return ethIntfStatusSmDel(it.key());
}
Orba::Ptr<EthLagIntfStatusSm> CdpSm::ethLagIntfStatusSmDel(EthLagIntfStatusSmIterator& it) {
  return ethLagIntfStatusSmDel(it.key());
}
void CdpSm::ethIntfStatusSmDelAll() { memberTakeAll(ethIntfStatusSm_); }
void CdpSm::ethLagIntfStatusSmDelAll() { memberTakeAll(ethLagIntfStatusSm_); }

}  // namespace Cdp::Agent
