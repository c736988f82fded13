#pragma once
// Status of Ethernet interfaces: physical ports and port-channels.
#include "orba/Collection.h"
#include "orba/Entity.h"
#include "base/EthAddr.h"
#include "base/IntfId.h"

namespace Interface {

/// Codes of the platform's forwarding-model enumeration; above `routed` asks for packet access.
enum ForwardingModel : S32 {
  forwardingModelInvalid = 0,
  forwardingModelUnknown = 1,
  forwardingModelDataLink = 2,
  forwardingModelLayer1 = 3,
  forwardingModelBridged = 4,
  forwardingModelRouted = 5,
};

/// Codes of the link status; only `linkDown` means down.
enum LinkStatus : S32 {
  linkUnknown = 0,
  linkDown = 1,
  linkUp = 2,
};

/// What every Ethernet interface has: its id, MAC address and forwarding model.
class EthIntfStatus : public Orba::Entity {
 public:
  explicit EthIntfStatus(Strand::IntfId intfId);

  Strand::IntfId intfId() const noexcept { return intfId_; }
  S32 forwardingModel() const noexcept { return forwardingModel_; }
  void forwardingModelIs(S32 v);
  Strand::EthAddr const& addr() const noexcept { return addr_; }
  void addrIs(Strand::EthAddr const& a);

  class NotifieeConst : public Orba::NotifieeOf<EthIntfStatus> {
   public:
    virtual void onForwardingModel() {}
    virtual void onAddr() {}
  };

  Orba::Type const& fwkType() const override { return fwkTypeStatic(); }
  static Orba::Type const& fwkTypeStatic();
  static Orba::TypeDescription fwkDescription();

 private:
  Strand::IntfId const intfId_;
  S32 forwardingModel_ = forwardingModelInvalid;
  Strand::EthAddr addr_;
};

/// A physical Ethernet port.
class EthPhyIntfStatus : public EthIntfStatus {
 public:
  explicit EthPhyIntfStatus(Strand::IntfId intfId) : EthIntfStatus(intfId) {}

  S32 linkStatus() const noexcept { return linkStatus_; }
  void linkStatusIs(S32 v);

  /// Also receives the callbacks of `EthIntfStatus::NotifieeConst`.
  class NotifieeConst : public EthIntfStatus::NotifieeConst {
   public:
    Orba::Ptr<EthPhyIntfStatus const> notifier() const noexcept {
      return static_cast<EthPhyIntfStatus const*>(EthIntfStatus::NotifieeConst::notifier().ptr());
    }
    virtual void onLinkStatus() {}
  };

  Orba::Type const& fwkType() const override { return fwkTypeStatic(); }
  static Orba::Type const& fwkTypeStatic();
  static Orba::TypeDescription fwkDescription();

 private:
  S32 linkStatus_ = linkUnknown;
};

/// A port-channel: its members refer to their own Ethernet status (or none yet).
class EthLagIntfStatus : public EthIntfStatus {
 public:
  using Members = Orba::Collection<Strand::IntfId, Orba::Ptr<EthIntfStatus const>>;
  explicit EthLagIntfStatus(Strand::IntfId intfId) : EthIntfStatus(intfId) {}

  /// The member's status; null when `intfId` is no member or has no status.
  Orba::Ptr<EthIntfStatus const> member(Strand::IntfId intfId) const;
  bool memberHas(Strand::IntfId intfId) const { return member_.find(intfId) != nullptr; }
  void memberIs(Strand::IntfId intfId, Orba::Ptr<EthIntfStatus const> const& status);
  void memberDel(Strand::IntfId intfId);
  /// Removes every member, each with its own per-key notification: a tracker can only
  /// withdraw a member whose removal names it.
  void memberDelAll();
  /// The whole-collection notification: readers look at every current member again.
  void memberNotifyAll() const;
  std::size_t members() const noexcept { return member_.size(); }
  Members::IteratorConst memberIteratorConst() const { return member_.iterator(); }

  class NotifieeConst : public EthIntfStatus::NotifieeConst {
   public:
    Orba::Ptr<EthLagIntfStatus const> notifier() const noexcept {
      return static_cast<EthLagIntfStatus const*>(EthIntfStatus::NotifieeConst::notifier().ptr());
    }
    virtual void onMember(Strand::IntfId) {}
    virtual void onMember() {}
  };

  Orba::Type const& fwkType() const override { return fwkTypeStatic(); }
  static Orba::Type const& fwkTypeStatic();
  static Orba::TypeDescription fwkDescription();

 private:
  Members member_;
};

}  // namespace Interface
