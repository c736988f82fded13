#pragma once
// The framework's registry of type names.
#include <memory>
#include <vector>

#include "base/Types.h"

namespace Orba {

class TypeDescription;

/// A registered type: a name, the type it derives from, and its description for the generic
/// interface (Description.h).
class Type {
 public:
  /// Gives the type's own attributes, handlers and functions; run once, on first use.
  using Describer = TypeDescription (*)();
  Type(Name name, Type const* base, Describer describe = nullptr);
  ~Type();
  Type(Type const&) = delete;
  Type& operator=(Type const&) = delete;

  Name const& name() const noexcept { return name_; }
  Type const* base() const noexcept { return base_; }
  /// True when this type is `other` or derives from it.
  bool isA(Type const& other) const noexcept;
  /// The base type's description followed by this type's own.
  TypeDescription const& description() const;

 private:
  Name const name_;
  Type const* const base_;
  Describer const describe_;
  mutable std::unique_ptr<TypeDescription> description_;
};

/// The registered type of that name, or null.
Type const* typeFind(Name const& name);
/// Every registered type, in name order.
std::vector<Type const*> types();

}  // namespace Orba

#define ORBA_TYPE_CONCAT_(a, b) a##b
#define ORBA_TYPE_CONCAT(a, b) ORBA_TYPE_CONCAT_(a, b)

/// Declares a class's registered type (`fwkType()`, `fwkTypeStatic()`) and its description
/// (`fwkDescription()`, defined beside the class as a `Describe` table).
#define ORBA_TYPE_DECL                                                   \
  ::Orba::Type const& fwkType() const override { return fwkTypeStatic(); } \
  static ::Orba::Type const& fwkTypeStatic();                            \
  static ::Orba::TypeDescription fwkDescription();

/// Defines the registered type of `Class` under `name`, deriving from `Base`. The type is
/// registered when the library holding the class is loaded.
#define ORBA_TYPE_DEF(Class, name, Base)                                                    \
  ::Orba::Type const& Class::fwkTypeStatic() {                                              \
    static ::Orba::Type const type(name, &Base::fwkTypeStatic(), &Class::fwkDescription); \
    return type;                                                                            \
  }                                                                                         \
  [[maybe_unused]] static ::Orba::Type const& ORBA_TYPE_CONCAT(orbaTypeAtLoad, __LINE__) = Class::fwkTypeStatic();
