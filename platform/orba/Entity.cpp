/*
 * Keeps the reactor lists, names and serial numbers of entities, and the process-wide table of
 * singletons. A reactor stores its own index in the list, so every step that moves a reactor must
 * also update that index. Removal leaves a hole, which compaction closes later, outside any
 * notification.
 */
#include "orba/Entity.h"

#include <algorithm>
#include <map>
#include <ostream>

namespace Orba {
namespace {

U64 nextSerial = 1;
U64 singletonChanges = 0;

std::map<Name, Ptr<Entity>>& singletons() {
  static std::map<Name, Ptr<Entity>> s;
  return s;
}

}  // namespace

void NotifieeList::add(NotifieeBase* n) {
  // Overwrites any earlier slot, so a reactor must leave its old list before joining another, as
  // notifierIs does.
  n->notifieeSlot_ = list_.size();
  list_.push_back(n);
  ++live_;
}

void NotifieeList::del(NotifieeBase* n) {
  std::size_t const slot = n->notifieeSlot_;
  // noSlot is the largest size_t, so an unregistered reactor fails the range check.
  if (slot >= list_.size() || list_[slot] != n) return;  // not registered here
  list_[slot] = nullptr;
  n->notifieeSlot_ = NotifieeBase::noSlot;
  --live_;
  // During a walk, forEach compacts when its outermost level ends; moving entries sooner would
  // upset its indexes.
  if (depth_ == 0) compact();
}

void NotifieeList::compact() const {
  // Amortised O(1) per removal: only once the holes outnumber the reactors.
  if (list_.size() - live_ <= live_ && live_ != 0) return;
  // Packs in place and keeps the order: [a, null, b, null, null] has 3 holes against 2 reactors
  // and becomes [a, b].
  std::size_t out = 0;
  for (NotifieeBase* n : list_) {
    if (!n) continue;
    n->notifieeSlot_ = out;
    list_[out++] = n;
  }
  list_.resize(out);
}

Entity::Entity(Name name) : name_(std::move(name)), serial_(nextSerial++) {}

Entity::~Entity() = default;

String8 Entity::fullName() const {
  if (!parent_) return name_;
  return parent_->fullName() + "/" + name_;
}

String8 Entity::attributeString(AttributeId id) const {
  switch (id) {
    case nameAttrId: return "name";
    case parentAttrIdAttr: return "parent";
    default: return "";
  }
}

Type const& Entity::fwkTypeStatic() {
  static Type const type("Orba::Entity", &PtrInterface::fwkTypeStatic());
  return type;
}

Type const& Entity::fwkType() const { return fwkTypeStatic(); }

bool Entity::singletonExists(Name const& typeName) { return singletons().count(typeName) != 0; }

Ptr<Entity> Entity::singleton(Name const& typeName) {
  auto it = singletons().find(typeName);
  return it == singletons().end() ? Ptr<Entity>() : it->second;
}

void Entity::singletonAdd(Name const& typeName, Ptr<Entity> const& e) {
  ++singletonChanges;
  singletons()[typeName] = e;
}

U64 Entity::singletonGeneration() noexcept { return singletonChanges; }

Ptr<Entity> Entity::singletonDel(Name const& typeName) {
  auto it = singletons().find(typeName);
  if (it == singletons().end()) return {};
  // Holds a reference across the erase, which drops the table's own.
  Ptr<Entity> e = it->second;
  ++singletonChanges;
  singletons().erase(it);
  return e;
}

std::ostream& operator<<(std::ostream& os, Entity const& e) { return os << e.fullName(); }

String8 stringValue(Entity const* e) {
  if (!e) return "<none>";
  return e->fullName() + "#" + std::to_string(e->serial());
}

}  // namespace Orba
