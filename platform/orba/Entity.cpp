#include "orba/Entity.h"

#include <algorithm>
#include <map>
#include <ostream>

namespace Orba {
namespace {

U64 nextSerial = 1;

std::map<Name, Ptr<Entity>>& singletons() {
  static std::map<Name, Ptr<Entity>> s;
  return s;
}

}  // namespace

void NotifieeList::del(NotifieeBase* n) {
  auto it = std::find(list_.begin(), list_.end(), n);
  if (it == list_.end()) return;
  if (depth_ > 0) {
    *it = nullptr;
    holes_ = true;
  } else {
    list_.erase(it);
  }
}

void NotifieeList::compact() const {
  list_.erase(std::remove(list_.begin(), list_.end(), nullptr), list_.end());
  holes_ = false;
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
  static Type const type("Orba::Entity", &PtrInterface::fwkTypeStatic(), &Entity::fwkDescription);
  return type;
}

Type const& Entity::fwkType() const { return fwkTypeStatic(); }

bool Entity::singletonExists(Name const& typeName) { return singletons().count(typeName) != 0; }

Ptr<Entity> Entity::singleton(Name const& typeName) {
  auto it = singletons().find(typeName);
  return it == singletons().end() ? Ptr<Entity>() : it->second;
}

void Entity::singletonAdd(Name const& typeName, Ptr<Entity> const& e) { singletons()[typeName] = e; }

Ptr<Entity> Entity::singletonDel(Name const& typeName) {
  auto it = singletons().find(typeName);
  if (it == singletons().end()) return {};
  Ptr<Entity> e = it->second;
  singletons().erase(it);
  return e;
}

std::ostream& operator<<(std::ostream& os, Entity const& e) { return os << e.fullName(); }

String8 stringValue(Entity const* e) {
  if (!e) return "<none>";
  return e->fullName() + "#" + std::to_string(e->serial());
}

}  // namespace Orba
