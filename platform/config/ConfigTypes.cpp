// Descriptions of the configuration and status entities.
#include "config/Config.h"
#include "config/EntityMib.h"
#include "orba/Description.h"

namespace Bridging {
// Pairs the attribute's name with the getter that reads it.
Orba::TypeDescription Config::fwkDescription() {
  return Orba::Describe<Config>().value("bridgeMacAddr", &Config::bridgeMacAddr);
}
}  // namespace Bridging

namespace Cdp {
Orba::TypeDescription CdpConfig::fwkDescription() {
  // Each collection is given as a way to walk the keys and a lookup for one key. The lookup gives
  // false both for an absent key and for a stored false, so only the walk tells which entries
  // exist.
  return Orba::Describe<CdpConfig>()
      .collection("intfNames", &CdpConfig::intfNamesIteratorConst, &CdpConfig::intfNames)
      .collection("lagNames", &CdpConfig::lagNamesIteratorConst, &CdpConfig::lagNames);
}
}  // namespace Cdp

namespace System {
Orba::TypeDescription NetStatus::fwkDescription() {
  return Orba::Describe<NetStatus>()
      .value("hostname", &NetStatus::hostname)
      .value("domainName", &NetStatus::domainName);
}
}  // namespace System

namespace Ip {
Orba::TypeDescription IpIntfStatus::fwkDescription() {
  // Both are constructor arguments held in const members, hence input() where attributes with a
  // setter use value().
  return Orba::Describe<IpIntfStatus>().input("intfId", &IpIntfStatus::intfId).input("addr", &IpIntfStatus::addr);
}
Orba::TypeDescription Status::fwkDescription() {
  // The second collection needs lambdas because Status exposes it only whole, without an iterator
  // method or a lookup of its own.
  return Orba::Describe<Status>()
      .collection("ipIntfStatus", &Status::ipIntfStatusIteratorConst, &Status::ipIntfStatus)
      .collection(
          "vrfIpIntfStatus", [](Status const& s) { return s.vrfIpIntfStatus().iterator(); },
          [](Status const& s, Strand::IntfId id) {
            // find() gives a null pointer for an absent id, which is turned into an empty Ptr,
            // matching what ipIntfStatus() returns.
            auto const* p = s.vrfIpIntfStatus().find(id);
            return p ? *p : Orba::Ptr<IpIntfStatus const>();
          });
}
}  // namespace Ip

namespace Arp {
Orba::TypeDescription NeighborDir::fwkDescription() { return Orba::Describe<NeighborDir>(); }
}  // namespace Arp

namespace KernelNetworkInfo {
Orba::TypeDescription ArpNeighborSharedData::fwkDescription() { return Orba::Describe<ArpNeighborSharedData>(); }
}  // namespace KernelNetworkInfo

namespace EntityMib {
Orba::TypeDescription Card::fwkDescription() {
  return Orba::Describe<Card>().value("softwareRev", &Card::softwareRev);
}
Orba::TypeDescription CardSlot::fwkDescription() {
  // The index is fixed at construction, while card() stays empty until cardIs() fills it.
  return Orba::Describe<CardSlot>().input("index", &CardSlot::index).owned("card", &CardSlot::card);
}
Orba::TypeDescription Chassis::fwkDescription() {
  return Orba::Describe<Chassis>().collection("cardSlot", &Chassis::cardSlotIteratorConst, &Chassis::cardSlot);
}
Orba::TypeDescription Status::fwkDescription() {
  // Either pointer may be empty, so code walking the description has to accept that.
  return Orba::Describe<Status>().owned("fixedSystem", &Status::fixedSystem).owned("chassis", &Status::chassis);
}
}  // namespace EntityMib
