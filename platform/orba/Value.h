#pragma once
// A value read or passed through the framework's generic interface.
#include <iosfwd>
#include <vector>

#include "base/IntfId.h"
#include "orba/Ptr.h"

namespace Orba {

class Value {
 public:
  /// `real` carries times and other non-integral numbers; `address` the text form of a MAC or
  /// IPv4 address; `keys` the keys of a collection, each itself a value.
  enum class Kind { null, boolean, integer, real, text, intfId, address, reference, keys };

  Value() noexcept = default;  // null
  static Value boolean(bool v);
  static Value integer(S64 v);
  static Value real(double v);
  static Value text(String8 v);
  static Value intfId(Strand::IntfId v);
  static Value address(String8 text);
  /// A counted reference: the value keeps `p` alive. Null gives a null value.
  static Value reference(PtrInterface const* p);
  /// A back-reference: not counted, like the plain pointer it was read from.
  static Value backReference(PtrInterface const* p);
  static Value keys(std::vector<Value> v);

  Kind kind() const noexcept { return kind_; }
  bool isNull() const noexcept { return kind_ == Kind::null; }
  /// Each accessor throws RangeException when the value is of another kind.
  bool asBool() const;
  S64 asInteger() const;
  /// Integers too.
  double asReal() const;
  /// Text and addresses.
  String8 const& asText() const;
  Strand::IntfId asIntfId() const;
  PtrInterface const* asReference() const;
  std::vector<Value> const& asKeys() const;

  /// The printed form: "<none>" for null, "true"/"false", the number, the text as it is, the
  /// interface name, the address text, the framework's string form of the reference, and the
  /// keys' forms between brackets, separated by ", ".
  String8 stringValue() const;

  friend bool operator==(Value const& a, Value const& b);

 private:
  Kind kind_ = Kind::null;
  bool bool_ = false;
  S64 integer_ = 0;
  double real_ = 0;
  String8 text_;
  Strand::IntfId intfId_;
  PtrInterface const* raw_ = nullptr;
  Ptr<PtrInterface const> counted_;
  std::vector<Value> keys_;
};

/// "null", "bool", "integer", "real", "text", "interface id", "address", "reference", "keys".
char const* kindName(Value::Kind kind) noexcept;
std::ostream& operator<<(std::ostream& os, Value const& v);

/// The string form of any counted object: an entity's (`stringValue(Entity const*)`), or the
/// registered type name for objects that are no entity; "<none>" for null.
String8 stringValue(PtrInterface const* p);

}  // namespace Orba
