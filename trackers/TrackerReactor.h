#pragma once
// What the two trackers share about the reactor on their status.
#include "interface/EthIntfStatus.h"

namespace Cdp::Agent {

/// A reactor on a tracker's status with a plain back-reference to its tracker. Built on a
/// status it runs no handler (the tracker evaluates on its own); pointed at a different
/// non-null status later, it runs `onRepointed()`.
template <class Base, class Owner>
class TrackerReactor : public Base {
 public:
  using Held = Orba::Ptr<Interface::EthIntfStatus const>;
  TrackerReactor(Owner* owner, Held const& status) : owner_(owner) { Base::notifierIs(status); }
  void ownerIs(Owner* owner) noexcept { owner_ = owner; }

  void notifierIs(Held const& status) override {
    bool const repointed = status && status != Orba::NotifieeOf<Interface::EthIntfStatus>::notifier();
    Base::notifierIs(status);
    if (repointed && owner_) onRepointed();
  }
  void isBeingDestroyedIs(bool v) override { Base::isBeingDestroyedIs(v); }

 protected:
  virtual void onRepointed() = 0;
  Owner* owner_;
};

/// Retires a tracker's reactor, switches it off, cuts its back-reference and lets it go.
template <class R>
void trackerReactorDrop(Orba::Ptr<R>& reactor) {
  if (!reactor) return;
  reactor->isBeingDestroyedIs(true);
  reactor->hasNotificationActiveIs(false);
  reactor->ownerIs(nullptr);
  reactor = nullptr;
}

/// A tracker's status setter: drops the reactor for null, re-points an existing one, or makes
/// one with `create`.
template <class R, class S, class Create>
void trackerReactorIs(Orba::Ptr<R>& reactor, S const& status, Create&& create) {
  if (!status) {
    trackerReactorDrop(reactor);
  } else if (reactor) {
    reactor->notifierIs(status);
  } else {
    reactor = create(status);
  }
}

/// A tracker's reactor made on `status`, switched on.
template <class R, class Owner, class S>
Orba::Ptr<R> trackerReactorNew(Owner* owner, S const& status) {
  Orba::ValidPtr<R> r(new R(owner, status));
  r->hasNotificationActiveIs(true);
  return r;
}

}  // namespace Cdp::Agent
