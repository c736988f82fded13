// The identity every frame advertises: host name, software version, management address.
// A missing input counts as empty: no host name, no entity MIB yet, no IP interface.
#include <ostream>
#include <string_view>

#include "trace/CdpTrace.h"
#include "cdp/CdpSm.h"

namespace Cdp::Agent {
namespace {

constexpr std::size_t hostNameLimit = 80;
constexpr char versionEndMark = '-';

}  // namespace

void CdpSm::handleHostName() {
  CDP_TRACE_FUNCTION(8);
  Orba::String8 name;
  if (Orba::Ptr<System::NetStatus const> const net = netStatus()) {
    name = net->hostname();
    if (!net->domainName().empty()) name.append(".").append(net->domainName());
  }
  if (name.size() > hostNameLimit) name.resize(hostNameLimit);
  hostNameIs(name);
  CDP_TRACE(8, "handleHostName", "host name " << hostName());
}

// Runs for every frame while the version is empty, so it copies nothing until it stores one.
void CdpSm::handleSoftwareVersion() {
  CDP_TRACE_FUNCTION(8);
  Orba::Ptr<EntityMib::Status const> const mib = entMib();
  std::string_view revision;
  if (mib && mib->fixedSystem()) {
    revision = mib->fixedSystem()->softwareRev();
  } else if (!mib || !mib->chassis()) {
    CDP_TRACE(8, "handleSoftwareVersion", "Waiting for entMib to stabilize.");
    return;
  } else {
    Orba::Ptr<EntityMib::CardSlot const> const slot =
        mib->chassis()->cardSlot(EntityMib::ParentIndex(Fru::slotId()));
    if (slot && slot->card()) revision = slot->card()->softwareRev();
  }
  softwareVersionIs(Orba::String8(revision.substr(0, revision.find(versionEndMark))));
  CDP_TRACE(8, "handleSoftwareVersion", "Software Version " << softwareVersion());
}

// The first qualifying entry in the collection's order (natural interface-name order) wins.
Strand::IpAddr const CdpSm::getManagementIpAddr() const {
  CDP_TRACE(8, "getManagementIpAddr", "const Strand::IpAddr Cdp::Agent::CdpSm::getManagementIpAddr()");
  Strand::IpAddr result;
  if (Orba::Ptr<Ip::Status const> const ip = ipStatus()) {
    Strand::IpAddr const none;
    for (auto it = ip->ipIntfStatusIteratorConst(); it; ++it) {
      Ip::IpIntfStatus const* entry = it->ptr();
      if (!entry) continue;
      std::string const& name = entry->intfId().stringValue();
      if (name == "Management0") {
        result = entry->addr();  // taken even without an address
        break;
      }
      if ((name == "Management1" || name == "Management2") && entry->addr() != none) {
        result = entry->addr();
        break;
      }
    }
  }
  CDP_TRACE(8, "getManagementIpAddr", "Management Ip: " << result);
  return result;
}

Strand::IpAddr CdpSm::managementIpAddr() const {
  if (!hasNotificationActive()) return getManagementIpAddr();
  if (!managementIpAddrKnown_) {
    managementIpAddr_ = getManagementIpAddr();
    managementIpAddrKnown_ = true;
  }
  return managementIpAddr_;
}

}  // namespace Cdp::Agent
