#pragma once
// Named, parented framework objects that notify reactors of their changes.
#include <iosfwd>
#include <vector>

#include "orba/Ptr.h"
#include "orba/Type.h"

namespace Orba {

class NotifieeBase;

/// The reactors registered with one notifier, in the order they came. Each reactor knows its
/// slot, so removal is O(1): the slot is cleared and the list compacted once the holes
/// outnumber the reactors and no notification is under way. Removal while notifying (of the
/// reactor being called or of any other) is therefore safe.
class NotifieeList {
 public:
  void add(NotifieeBase* n);
  void del(NotifieeBase* n);
  template <class F>
  void forEach(F&& f) const;
  bool empty() const noexcept { return live_ == 0; }
  std::size_t size() const noexcept { return live_; }

 private:
  void compact() const;
  mutable std::vector<NotifieeBase*, SmallAllocator<NotifieeBase*>> list_;
  U32 live_ = 0;
  mutable S32 depth_ = 0;
};

class Entity : public PtrInterface {
 public:
  explicit Entity(Name name);

  Name const& name() const noexcept { return name_; }
  Entity* parent() const noexcept { return parent_; }
  /// The parent is a plain back-reference: a child never keeps its parent alive.
  void parentIs(Entity* parent) noexcept { parent_ = parent; }
  AttributeId parentAttrId() const noexcept { return parentAttrId_; }
  void parentAttrIdIs(AttributeId id) noexcept { parentAttrId_ = id; }
  /// Creation number, unique in the process; tells apart entities of the same name.
  U64 serial() const noexcept { return serial_; }
  /// The names from the root down, joined by "/".
  String8 fullName() const;

  virtual String8 attributeString(AttributeId id) const;
  Type const& fwkType() const override;
  static Type const& fwkTypeStatic();
  static TypeDescription fwkDescription();

  /// Process-wide singletons, one per type name.
  static bool singletonExists(Name const& typeName);
  static Ptr<Entity> singleton(Name const& typeName);
  template <class T>
  static Ptr<T> singletonIs();
  /// Forgets the singleton of that type (the host and tests start afresh with it).
  static Ptr<Entity> singletonDel(Name const& typeName);
  /// Changes whenever a singleton is added, replaced or forgotten: a cached one is still
  /// current while this stays the same.
  static U64 singletonGeneration() noexcept;

  void notifieeAdd(NotifieeBase* n) const { notifiees_.add(n); }
  void notifieeDel(NotifieeBase* n) const { notifiees_.del(n); }

  static constexpr AttributeId nameAttrId = 0;
  static constexpr AttributeId parentAttrIdAttr = 1;
  static constexpr AttributeId lastAttrId = 1;

 protected:
  ~Entity() override;
  /// Calls `f(N*)` for every reactor that is switched on and not retired.
  template <class N, class F>
  void notify(F&& f) const;
  /// The same for the reactors that are of the more specific type `N` only.
  template <class N, class F>
  void notifyDerived(F&& f) const;
  static void singletonAdd(Name const& typeName, Ptr<Entity> const& e);

 private:
  Name const name_;
  Entity* parent_ = nullptr;
  U64 const serial_;
  mutable NotifieeList notifiees_;
  AttributeId parentAttrId_ = -1;
};

std::ostream& operator<<(std::ostream& os, Entity const& e);
/// The string form of an entity reference: "<none>" when empty.
String8 stringValue(Entity const* e);
template <class T>
String8 stringValue(Ptr<T> const& p) {
  return stringValue(static_cast<Entity const*>(p.ptr()));
}

/// Base of every reactor: it watches one notifier and is switched on and retired by its owner.
class NotifieeBase : public PtrInterface {
 public:
  bool isDeliverable() const noexcept { return hasNotificationActive() && !isBeingDestroyed(); }

 private:
  friend class NotifieeList;
  static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);
  std::size_t notifieeSlot_ = noSlot;  // in the one list it is registered with
};

/// A reactor watching one entity of type `T`; `Held` is `T const` for read-only reactors.
template <class T, class Held = T const>
class NotifieeOf : public NotifieeBase {
 public:
  Ptr<Held> const& notifier() const noexcept { return notifier_; }
  /// Points the reactor at `n`, registering it there.
  virtual void notifierIs(Ptr<Held> const& n) {
    if (n == notifier_) return;
    if (notifier_) notifier_->notifieeDel(this);
    notifier_ = n;
    if (notifier_) notifier_->notifieeAdd(this);
  }

 protected:
  ~NotifieeOf() override {
    if (notifier_) notifier_->notifieeDel(this);
  }

 private:
  Ptr<Held> notifier_;
};

// ---- templates

template <class F>
void NotifieeList::forEach(F&& f) const {
  ++depth_;
  struct Leave {
    NotifieeList const* l;
    ~Leave() {
      if (--l->depth_ == 0) l->compact();
    }
  } leave{this};
  // Reactors added during the walk are not visited by it.
  std::size_t const n = list_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (NotifieeBase* r = list_[i]) f(r);
  }
}

template <class N, class F>
void Entity::notify(F&& f) const {
  notifiees_.forEach([&](NotifieeBase* r) {
    if (!r->isDeliverable()) return;
    Ptr<NotifieeBase> keep(r);  // a callback may drop the last other reference to its reactor
    f(static_cast<N*>(r));
  });
}

template <class N, class F>
void Entity::notifyDerived(F&& f) const {
  notifiees_.forEach([&](NotifieeBase* r) {
    if (!r->isDeliverable()) return;
    N* n = dynamic_cast<N*>(r);
    if (!n) return;
    Ptr<NotifieeBase> keep(r);
    f(n);
  });
}

template <class T>
Ptr<T> Entity::singletonIs() {
  if (auto e = singleton(T::fwkTypeStatic().name())) return dynamicCast<T>(e);
  Ptr<T> t(new T());
  singletonAdd(T::fwkTypeStatic().name(), t);
  return t;
}

}  // namespace Orba
