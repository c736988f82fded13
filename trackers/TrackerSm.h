#pragma once
// What both trackers share: a plain back-reference to their CdpSm, the reactor on the status
// they track, the order in which they are built and the notification switch.
#include "orba/ReactorSlot.h"
#include "trackers/PamRequests.h"

namespace Cdp::Agent {

class CdpSm;

/// A tracker's reactor on its status: a forwarding-model change, or another status entity,
/// evaluates the tracker again through `evaluate`.
template <class Notifiee, class Owner, void (Owner::*evaluate)()>
class TrackerReactor : public Orba::OwnedReactor<Notifiee, Owner> {
 public:
  using Orba::OwnedReactor<Notifiee, Owner>::OwnedReactor;
  void onForwardingModel() override { if (this->owner_) (this->owner_->*evaluate)(); }
  void onRepointed() override { (this->owner_->*evaluate)(); }
};

/// Base of tracker `Self`, which holds its reactor in a slot named `status_` and befriends this.
/// Each tracker's source instantiates it, where its reactor is complete; its header declares
/// that instantiation `extern`.
template <class Self>
class TrackerSm : public Orba::PtrInterface {
 public:
  CdpSm* parent() const noexcept { return parent_; }
  /// The status's interface id, or the empty id without a status.
  Strand::IntfId intfId() const;

  void hasNotificationActiveIs(bool active) override { reactors_.hasNotificationActiveIs(*this, active); }
  void isBeingDestroyedIs(bool v) override { reactors_.isBeingDestroyedIs(*this, v); }

 protected:
  explicit TrackerSm(CdpSm* parent) noexcept : parent_(parent) {}
  ~TrackerSm() override = default;

  /// Builds a tracker on `status`, evaluates it once, then switches it on; never null.
  template <class Status>
  static Orba::Ptr<Self> make(Orba::Ptr<Status> const& status, CdpSm* parent) {
    Orba::ValidPtr<Self> t(new Self(parent));
    t->status_.notifierIs(status, true);
    t->handleInitialized();
    t->hasNotificationActiveIs(true);
    return t;
  }
  /// Writes nothing without a status.
  PamRequests requests() const { return PamRequests(self().status_.empty() ? nullptr : parent_); }

  Orba::ReactorSet reactors_;  // before the derived tracker's slot
  CdpSm* const parent_;

 private:
  Self const& self() const noexcept { return static_cast<Self const&>(*this); }
};

template <class Self>
Strand::IntfId TrackerSm<Self>::intfId() const {
  auto const s = self().status_.notifier();
  return s ? s->intfId() : Strand::IntfId();
}

}  // namespace Cdp::Agent
