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

/// Declares a class's registered type (`fwkType()` and `fwkTypeStatic()`).
#define ORBA_TYPE_DECL                                                   \
  ::Orba::Type const& fwkType() const override { return fwkTypeStatic(); } \
  static ::Orba::Type const& fwkTypeStatic();

/// Defines the registered type of `Class` under `name`, deriving from `Base`.
#define ORBA_TYPE_DEF(Class, name, Base)                         \
  ::Orba::Type const& Class::fwkTypeStatic() {                   \
    static ::Orba::Type const type(name, &Base::fwkTypeStatic()); \
    return type;                                                 \
  }
