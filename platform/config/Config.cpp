/*
 * Implements the setters of the configuration and status entities. Each setter stores first and
 * notifies second, because the callbacks carry at most a key and readers fetch the value from the
 * entity. A call that changes nothing returns early, so watchers are not woken for it.
 */
#include "config/Config.h"

namespace Bridging {

ORBA_TYPE_DEF(Config, "Bridging::Config", Orba::Entity)

void Config::bridgeMacAddrIs(Strand::EthAddr const& a) {
  if (a == bridgeMacAddr_) return;
  bridgeMacAddr_ = a;
  notify<NotifieeConst>([](NotifieeConst* n) { n->onBridgeMacAddr(); });
}

}  // namespace Bridging

namespace Cdp {

ORBA_TYPE_DEF(CdpConfig, "Cdp::CdpConfig", Orba::Entity)

void CdpConfig::intfNamesIs(Strand::IntfId id, bool v) {
  if (!intfNames_.set(id, v)) return;
  notify<NotifieeConst>([id](NotifieeConst* n) { n->onIntfNames(id); });
}

void CdpConfig::intfNamesDel(Strand::IntfId id) {
  // take() yields an optional, so this tests whether an entry existed and not its value: removing
  // an entry that held false still notifies.
  if (!intfNames_.take(id)) return;
  notify<NotifieeConst>([id](NotifieeConst* n) { n->onIntfNames(id); });
}

// Starts a fresh iterator for each removal, so none is held across an erase or the reactions to
// it. A reaction that adds entries prolongs the loop.
void CdpConfig::intfNamesDelAll() {
  while (!intfNames_.empty()) intfNamesDel(intfNames_.iterator().key());
}

// Uses the callback without a key and changes nothing itself, so it is const.
void CdpConfig::intfNamesNotifyAll() const {
  notify<NotifieeConst>([](NotifieeConst* n) { n->onIntfNames(); });
}

void CdpConfig::lagNamesIs(Strand::IntfId id, bool v) {
  if (!lagNames_.set(id, v)) return;
  notify<NotifieeConst>([id](NotifieeConst* n) { n->onLagNames(id); });
}

// Notifies after the entry is gone: a watcher looking the id up finds lagNamesHas() false.
void CdpConfig::lagNamesDel(Strand::IntfId id) {
  if (!lagNames_.take(id)) return;
  notify<NotifieeConst>([id](NotifieeConst* n) { n->onLagNames(id); });
}

void CdpConfig::lagNamesDelAll() {
  while (!lagNames_.empty()) lagNamesDel(lagNames_.iterator().key());
}

void CdpConfig::lagNamesNotifyAll() const {
  notify<NotifieeConst>([](NotifieeConst* n) { n->onLagNames(); });
}

}  // namespace Cdp

namespace System {

ORBA_TYPE_DEF(NetStatus, "System::NetStatus", Orba::Entity)

void NetStatus::hostnameIs(Orba::String8 const& v) {
  if (v == hostname_) return;
  hostname_ = v;
  notify<NotifieeConst>([](NotifieeConst* n) { n->onHostname(); });
}

void NetStatus::domainNameIs(Orba::String8 const& v) {
  if (v == domainName_) return;
  domainName_ = v;
  notify<NotifieeConst>([](NotifieeConst* n) { n->onDomainName(); });
}

}  // namespace System

namespace Ip {

ORBA_TYPE_DEF(IpIntfStatus, "Ip::IpIntfStatus", Orba::Entity)
ORBA_TYPE_DEF(Status, "Ip::Status", Orba::Entity)

void Status::ipIntfStatusIs(Orba::Ptr<IpIntfStatus const> const& s) {
  // A null status is ignored rather than treated as a removal. The key is taken from the status
  // itself, so an entry cannot be filed under another interface's id.
  if (!s || !ipIntfStatus_.set(s->intfId(), s)) return;
  Strand::IntfId const id = s->intfId();
  notify<NotifieeConst>([id](NotifieeConst* n) { n->onIpIntfStatus(id); });
}

void Status::ipIntfStatusDel(Strand::IntfId id) {
  if (!ipIntfStatus_.take(id)) return;
  notify<NotifieeConst>([id](NotifieeConst* n) { n->onIpIntfStatus(id); });
}

}  // namespace Ip

namespace Arp {
ORBA_TYPE_DEF(NeighborDir, "Arp::NeighborDir", Orba::Entity)
}

namespace KernelNetworkInfo {
ORBA_TYPE_DEF(ArpNeighborSharedData, "KernelNetworkInfo::ArpNeighborSharedData", Orba::Entity)
}
