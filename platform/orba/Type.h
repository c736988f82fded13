#pragma once
// The framework's registry of type names.
#include "orba/Types.h"

namespace Orba {

/// A registered type: a name and the type it derives from.
class Type {
 public:
  Type(Name name, Type const* base);
  Name const& name() const noexcept { return name_; }
  Type const* base() const noexcept { return base_; }
  /// True when this type is `other` or derives from it.
  bool isA(Type const& other) const noexcept;

 private:
  Name const name_;
  Type const* const base_;
};

/// The registered type of that name, or null.
Type const* typeFind(Name const& name);

}  // namespace Orba
