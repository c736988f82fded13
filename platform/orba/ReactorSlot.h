#pragma once
// The lifecycle of the reactors an owner keeps on its inputs.
//
// An owner (a state machine) watches each input entity through one reactor, held in a
// `ReactorSlot`. The slot creates the reactor when the input first gets an entity, re-points it
// when the entity changes, and retires and drops it when the input is cleared. The owner's
// `ReactorSet` reaches every slot: the owner's notification switch, its retirement and its
// teardown hand their work to it, so that no owner writes the order out again.
//
// Usage:
//
//   class Sm : public Orba::PtrInterface {
//    public:
//     class StatusReactor : public Orba::OwnedReactor<Status::NotifieeConst, Sm> {
//      public:
//       using OwnedReactor::OwnedReactor;
//       void onLinkStatus() override { if (owner_) owner_->handleLinkStatus(); }
//       void onRepointed() override { owner_->handleLinkStatus(); }
//     };
//     void statusIs(Orba::Ptr<Status const> const& s) { status_.notifierIs(s, true); }
//     void hasNotificationActiveIs(bool active) override { reactors_.hasNotificationActiveIs(*this, active); }
//     void isBeingDestroyedIs(bool v) override { reactors_.isBeingDestroyedIs(*this, v); }
//    private:
//     ~Sm() override { reactors_.doTeardown(); }
//     Orba::ReactorSet reactors_;                             // before the slots
//     Orba::ReactorSlot<StatusReactor, Sm> status_{reactors_, this};
//   };
//
// Order, which is behaviour: a dropped reactor is retired, then switched off, then cut from its
// owner, then let go. The set visits its slots in declaration order; the owner's retirement
// retires every reactor before the owner itself. At teardown the reactors, retired already, are
// cut and let go: by `doTeardown()` before the rest of the owner's destructor runs, or by each
// slot as it goes. A reactor may outlive its slot while a notification in progress holds it:
// without an owner it then runs nothing.
#include <type_traits>
#include <utility>

#include "orba/Entity.h"

namespace Orba {

/// A reactor with a plain back-reference to its owner, cleared when its slot lets it go.
template <class Base, class Owner>
class OwnedReactor : public Base {
 public:
  explicit OwnedReactor(Owner* owner) noexcept : owner_(owner) {}
  Owner* owner() const noexcept { return owner_; }
  void ownerIs(Owner* owner) noexcept { owner_ = owner; }
  /// Run by the slot, with an owner, when the reactor is pointed at another non-null entity.
  virtual void onRepointed() {}

 protected:
  Owner* owner_;
};

class ReactorSet;

/// What the set sees of a slot; the reactor's type is known only where it is created.
class ReactorSlotBase {
 public:
  ReactorSlotBase(ReactorSlotBase const&) = delete;
  ReactorSlotBase& operator=(ReactorSlotBase const&) = delete;
  bool empty() const noexcept { return !reactor_; }

 protected:
  explicit ReactorSlotBase(ReactorSet& set) noexcept;
  ~ReactorSlotBase() { doRelease(); }
  /// Retires the reactor, switches it off, cuts its owner and lets it go.
  void doDrop();
  /// Cuts the owner and lets the reactor go (teardown: it was retired already).
  void doRelease() noexcept;

  Ptr<NotifieeBase> reactor_;
  void (*ownerDel_)(NotifieeBase*) noexcept = nullptr;

 private:
  friend class ReactorSet;
  ReactorSlotBase* next_ = nullptr;
};

/// The slots of one owner, in declaration order. Declare it before the slots.
class ReactorSet {
 public:
  ReactorSet() = default;
  ReactorSet(ReactorSet const&) = delete;
  ReactorSet& operator=(ReactorSet const&) = delete;
  /// The owner's switch: unless it is set so already, switches `owner` itself, then every
  /// reactor held; yields whether it changed, so that the owner may switch what else it owns.
  bool hasNotificationActiveIs(PtrInterface& owner, bool active);
  /// The owner's retirement: every reactor held first, then `owner` itself.
  void isBeingDestroyedIs(PtrInterface& owner, bool v);
  /// Cuts every reactor from the owner and lets it go; for the owner's own destructor body,
  /// never a base class's (the slots are gone by then).
  void doTeardown() noexcept;

 private:
  friend class ReactorSlotBase;
  ReactorSlotBase* first_ = nullptr;
  ReactorSlotBase* last_ = nullptr;
};

/// The reactor of type `R` (an `OwnedReactor<..., Owner>`) on one input of an owner.
template <class R, class Owner>
class ReactorSlot : public ReactorSlotBase {
 public:
  ReactorSlot(ReactorSet& set, Owner* owner) noexcept : ReactorSlotBase(set), owner_(owner) {}

  R* reactor() const noexcept { return static_cast<R*>(reactor_.ptr()); }
  R* operator->() const noexcept { return reactor(); }
  /// The watched entity, or null without a reactor.
  auto notifier() const {
    using Held = std::remove_cvref_t<decltype(std::declval<R const&>().notifier())>;
    return reactor_ ? Held(reactor()->notifier()) : Held();
  }

  /// Points the input at `v`: null drops the reactor, the entity held already changes nothing,
  /// another entity re-points the reactor and runs its `onRepointed()`, and the first one
  /// creates a reactor, switched on when `active`. Yields whether a new entity is now watched.
  template <class V>
  bool notifierIs(V const& v, bool active) {
    using Held = std::remove_cvref_t<decltype(std::declval<R const&>().notifier())>;
    Held const held(v);
    if (!held) {
      notifierDel();
      return false;
    }
    if (R* const r = reactor()) {
      if (r->notifier() == held) return false;
      Ptr<NotifieeBase> const keep(reactor_);  // the handler may drop the reactor
      r->notifierIs(held);
      if (r->owner()) r->onRepointed();
      return true;
    }
    Ptr<R> const r(new R(owner_));
    reactor_ = r;
    ownerDel_ = [](NotifieeBase* n) noexcept { static_cast<R*>(n)->ownerIs(nullptr); };
    r->notifierIs(held);
    r->hasNotificationActiveIs(active);
    return true;
  }

  /// Drops the reactor (see `ReactorSet` for the order); yields the entity it watched.
  auto notifierDel() {
    auto old = notifier();
    doDrop();
    return old;
  }

 private:
  Owner* const owner_;
};

}  // namespace Orba
