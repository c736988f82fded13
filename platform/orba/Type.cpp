#include "orba/Type.h"

#include <unordered_map>

#include "orba/Exception.h"

namespace Orba {
namespace {

std::unordered_map<Name, Type const*>& registry() {
  static std::unordered_map<Name, Type const*> r;
  return r;
}

}  // namespace

Type::Type(Name name, Type const* base) : name_(std::move(name)), base_(base) {
  registry().emplace(name_, this);
}

bool Type::isA(Type const& other) const noexcept {
  for (Type const* t = this; t; t = t->base_) {
    if (t == &other) return true;
  }
  return false;
}

Type const* typeFind(Name const& name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

void throwNameInUseException(String8 const& text) { throw NameInUseException(text); }
void throwRangeException(String8 const& text) { throw RangeException(text); }

}  // namespace Orba
