#include "orba/Type.h"

#include <map>

#include "orba/Description.h"
#include "orba/Exception.h"

namespace Orba {
namespace {

std::map<Name, Type const*>& registry() {
  static std::map<Name, Type const*> r;
  return r;
}

}  // namespace

Type::Type(Name name, Type const* base, Describer describe)
    : name_(std::move(name)), base_(base), describe_(describe) {
  registry().emplace(name_, this);
}

Type::~Type() {
  auto it = registry().find(name_);
  if (it != registry().end() && it->second == this) registry().erase(it);
}

bool Type::isA(Type const& other) const noexcept {
  // By name as well: a process may hold two copies of one type (the agent linked in and loaded
  // as a plug-in), each registering its own Type object under the one name.
  for (Type const* t = this; t; t = t->base_) {
    if (t == &other || t->name_ == other.name_) return true;
  }
  return false;
}

TypeDescription const& Type::description() const {
  if (description_) return *description_;
  auto d = std::make_unique<TypeDescription>();
  if (base_) *d = base_->description();
  d->functions_.clear();  // free functions belong to the type that declares them
  if (describe_) {
    TypeDescription own = describe_();
    auto append = [](auto& to, auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    append(d->attributes_, own.attributes_);
    append(d->handlers_, own.handlers_);
    append(d->functions_, own.functions_);
  }
  description_ = std::move(d);
  return *description_;
}

Type const* typeFind(Name const& name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

std::vector<Type const*> types() {
  std::vector<Type const*> out;
  for (auto const& [name, type] : registry()) out.push_back(type);
  return out;
}

void throwNameInUseException(String8 const& text) { throw NameInUseException(text); }
void throwRangeException(String8 const& text) { throw RangeException(text); }

}  // namespace Orba
