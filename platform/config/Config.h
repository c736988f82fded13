#pragma once
// Switch-wide configuration and status entities the agent reads.
#include "orba/Collection.h"
#include "orba/Entity.h"
#include "base/EthAddr.h"
#include "base/IntfId.h"
#include "base/IpAddr.h"

namespace Bridging {

/// "bridging/config".
class Config : public Orba::Entity {
 public:
  explicit Config(Orba::Name name) : Entity(std::move(name)) {}
  Strand::EthAddr const& bridgeMacAddr() const noexcept { return bridgeMacAddr_; }
  void bridgeMacAddrIs(Strand::EthAddr const& a);

  class NotifieeConst : public Orba::NotifieeOf<Config> {
   public:
    virtual void onBridgeMacAddr() {}
  };
  ORBA_TYPE_DECL

 private:
  Strand::EthAddr bridgeMacAddr_;
};

}  // namespace Bridging

namespace Cdp {

/// "l2discovery/cdp/config": CDP is on for an interface whose entry exists and is true.
/// Every removal is announced with its key; a whole-collection notification only asks readers
/// to look again and is never the only news of a change.
class CdpConfig : public Orba::Entity {
 public:
  using Names = Orba::Collection<Strand::IntfId, bool>;
  explicit CdpConfig(Orba::Name name) : Entity(std::move(name)) {}

  /// The entry's value; false when absent.
  bool intfNames(Strand::IntfId id) const { return value(intfNames_, id); }
  bool intfNamesHas(Strand::IntfId id) const { return intfNames_.find(id) != nullptr; }
  void intfNamesIs(Strand::IntfId id, bool v);
  void intfNamesDel(Strand::IntfId id);
  /// Removes every entry, each with its own per-key notification.
  void intfNamesDelAll();
  /// The whole-collection notification: readers look at every entry again.
  void intfNamesNotifyAll() const;
  Names::IteratorConst intfNamesIteratorConst() const { return intfNames_.iterator(); }
  std::size_t intfNamess() const noexcept { return intfNames_.size(); }

  bool lagNames(Strand::IntfId id) const { return value(lagNames_, id); }
  bool lagNamesHas(Strand::IntfId id) const { return lagNames_.find(id) != nullptr; }
  void lagNamesIs(Strand::IntfId id, bool v);
  void lagNamesDel(Strand::IntfId id);
  void lagNamesDelAll();
  void lagNamesNotifyAll() const;
  Names::IteratorConst lagNamesIteratorConst() const { return lagNames_.iterator(); }
  std::size_t lagNamess() const noexcept { return lagNames_.size(); }

  class NotifieeConst : public Orba::NotifieeOf<CdpConfig> {
   public:
    virtual void onIntfNames(Strand::IntfId) {}
    virtual void onIntfNames() {}
    virtual void onLagNames(Strand::IntfId) {}
    virtual void onLagNames() {}
  };
  ORBA_TYPE_DECL

 private:
  static bool value(Names const& names, Strand::IntfId id) {
    bool const* v = names.find(id);
    return v && *v;
  }
  Names intfNames_;
  Names lagNames_;
};

}  // namespace Cdp

namespace System {

/// The cell-local "sys/net/status".
class NetStatus : public Orba::Entity {
 public:
  explicit NetStatus(Orba::Name name) : Entity(std::move(name)) {}
  Orba::String8 const& hostname() const noexcept { return hostname_; }
  void hostnameIs(Orba::String8 const& v);
  Orba::String8 const& domainName() const noexcept { return domainName_; }
  void domainNameIs(Orba::String8 const& v);

  class NotifieeConst : public Orba::NotifieeOf<NetStatus> {
   public:
    virtual void onHostname() {}
    virtual void onDomainName() {}
  };
  ORBA_TYPE_DECL

 private:
  Orba::String8 hostname_;
  Orba::String8 domainName_;
};

}  // namespace System

namespace Ip {

/// One IP interface: its id and IPv4 address (0.0.0.0: none).
class IpIntfStatus : public Orba::Entity {
 public:
  IpIntfStatus(Strand::IntfId intfId, Strand::IpAddr addr)
      : Entity(intfId.stringValue()), intfId_(intfId), addr_(addr) {}
  Strand::IntfId intfId() const noexcept { return intfId_; }
  Strand::IpAddr addr() const noexcept { return addr_; }
  ORBA_TYPE_DECL

 private:
  Strand::IntfId const intfId_;
  Strand::IpAddr const addr_;
};

/// "ip/status". `ipIntfStatus` is walked in interface-name order.
class Status : public Orba::Entity {
 public:
  using Intfs = Orba::Collection<Strand::IntfId, Orba::Ptr<IpIntfStatus const>>;
  explicit Status(Orba::Name name) : Entity(std::move(name)) {}

  Orba::Ptr<IpIntfStatus const> ipIntfStatus(Strand::IntfId id) const {
    auto const* p = ipIntfStatus_.find(id);
    return p ? *p : nullptr;
  }
  void ipIntfStatusIs(Orba::Ptr<IpIntfStatus const> const& s);
  void ipIntfStatusDel(Strand::IntfId id);
  Intfs::IteratorConst ipIntfStatusIteratorConst() const { return ipIntfStatus_.iterator(); }
  std::size_t ipIntfStatuss() const noexcept { return ipIntfStatus_.size(); }
  /// Per-VRF addresses; kept for completeness, the agent does not read them.
  Intfs const& vrfIpIntfStatus() const noexcept { return vrfIpIntfStatus_; }

  class NotifieeConst : public Orba::NotifieeOf<Status> {
   public:
    virtual void onIpIntfStatus(Strand::IntfId) {}
  };
  ORBA_TYPE_DECL

 private:
  Intfs ipIntfStatus_;
  Intfs vrfIpIntfStatus_;
};

}  // namespace Ip

namespace Arp {
/// ARP neighbours; only ever passed on empty.
class NeighborDir : public Orba::Entity {
 public:
  explicit NeighborDir(Orba::Name name) : Entity(std::move(name)) {}
  ORBA_TYPE_DECL
};
}  // namespace Arp

namespace KernelNetworkInfo {
/// ARP data shared with the kernel; only ever passed on empty.
class ArpNeighborSharedData : public Orba::Entity {
 public:
  explicit ArpNeighborSharedData(Orba::Name name) : Entity(std::move(name)) {}
  ORBA_TYPE_DECL
};
}  // namespace KernelNetworkInfo
