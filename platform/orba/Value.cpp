/*
 * Builds, reads, prints and compares tagged values. The factories set the kind and the field that
 * goes with it, the accessors check the kind before handing out that field, and printing and
 * equality switch on it, recursing through collection keys. Text and addresses share one string
 * field, and counted and back-references share one raw pointer, so the kind decides how a field is
 * read.
 */
#include "orba/Value.h"

#include <ostream>
#include <sstream>

#include "orba/Entity.h"

namespace Orba {

Value Value::boolean(bool v) {
  Value r;
  r.kind_ = Kind::boolean;
  r.bool_ = v;
  return r;
}

Value Value::integer(S64 v) {
  Value r;
  r.kind_ = Kind::integer;
  r.integer_ = v;
  return r;
}

Value Value::real(double v) {
  Value r;
  r.kind_ = Kind::real;
  r.real_ = v;
  return r;
}

Value Value::text(String8 v) {
  Value r;
  r.kind_ = Kind::text;
  r.text_ = std::move(v);
  return r;
}

Value Value::intfId(Strand::IntfId v) {
  Value r;
  r.kind_ = Kind::intfId;
  r.intfId_ = v;
  return r;
}

Value Value::address(String8 text) {
  Value r;
  r.kind_ = Kind::address;
  r.text_ = std::move(text);
  return r;
}

Value Value::reference(PtrInterface const* p) {
  // The raw pointer is what gets read and compared; the counted one only keeps the object alive.
  // For a null `p` both stay null and so does the kind.
  Value r = backReference(p);
  r.counted_ = p;
  return r;
}

Value Value::backReference(PtrInterface const* p) {
  Value r;
  if (!p) return r;
  r.kind_ = Kind::reference;
  r.raw_ = p;
  return r;
}

Value Value::keys(std::vector<Value> v) {
  Value r;
  r.kind_ = Kind::keys;
  r.keys_ = std::move(v);
  return r;
}

namespace {
[[noreturn]] void wrongKind(Value::Kind is, char const* wanted) {
  throwRangeException(String8("a value of kind ") + kindName(is) + " read as " + wanted);
}
}  // namespace

bool Value::asBool() const {
  if (kind_ != Kind::boolean) wrongKind(kind_, "bool");
  return bool_;
}

S64 Value::asInteger() const {
  if (kind_ != Kind::integer) wrongKind(kind_, "integer");
  return integer_;
}

double Value::asReal() const {
  // Integers widen, so 3 reads as 3.0; beyond 2^53 the result may be rounded.
  if (kind_ == Kind::integer) return static_cast<double>(integer_);
  if (kind_ != Kind::real) wrongKind(kind_, "real");
  return real_;
}

String8 const& Value::asText() const {
  if (kind_ != Kind::text && kind_ != Kind::address) wrongKind(kind_, "text");
  return text_;
}

Strand::IntfId Value::asIntfId() const {
  if (kind_ != Kind::intfId) wrongKind(kind_, "interface id");
  return intfId_;
}

// Gives the raw pointer for counted references and back-references alike, and takes no count for
// the caller. A value made from a null pointer has kind null and throws here, so test isNull
// first.
PtrInterface const* Value::asReference() const {
  if (kind_ != Kind::reference) wrongKind(kind_, "reference");
  return raw_;
}

std::vector<Value> const& Value::asKeys() const {
  if (kind_ != Kind::keys) wrongKind(kind_, "keys");
  return keys_;
}

String8 Value::stringValue() const {
  switch (kind_) {
    case Kind::null: return "<none>";
    case Kind::boolean: return bool_ ? "true" : "false";
    case Kind::integer: return std::to_string(integer_);
    case Kind::real: {
      std::ostringstream os;
      // Twelve significant digits hide rounding noise: 0.1 + 0.2 prints as 0.3. Two unequal reals
      // can therefore print alike.
      os.precision(12);
      os << real_;
      return os.str();
    }
    case Kind::text:
    case Kind::address: return text_;
    case Kind::intfId: return intfId_.stringValue();
    case Kind::reference: return Orba::stringValue(raw_);
    case Kind::keys: {
      String8 s = "[";
      for (std::size_t i = 0; i < keys_.size(); ++i) s += (i ? ", " : "") + keys_[i].stringValue();
      return s + "]";
    }
  }
  return {};
}

bool operator==(Value const& a, Value const& b) {
  // Kinds must match, with no conversion: integer 1 differs from real 1.0, and a text differs from
  // an address with the same characters.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Value::Kind::null: return true;
    case Value::Kind::boolean: return a.bool_ == b.bool_;
    case Value::Kind::integer: return a.integer_ == b.integer_;
    case Value::Kind::real: return a.real_ == b.real_;
    case Value::Kind::text:
    case Value::Kind::address: return a.text_ == b.text_;
    case Value::Kind::intfId: return a.intfId_ == b.intfId_;
    // Compares the object's identity, not its content; a counted reference equals a back-reference
    // to the same object.
    case Value::Kind::reference: return a.raw_ == b.raw_;
    case Value::Kind::keys: return a.keys_ == b.keys_;
  }
  return false;
}

char const* kindName(Value::Kind kind) noexcept {
  switch (kind) {
    case Value::Kind::null: return "null";
    case Value::Kind::boolean: return "bool";
    case Value::Kind::integer: return "integer";
    case Value::Kind::real: return "real";
    case Value::Kind::text: return "text";
    case Value::Kind::intfId: return "interface id";
    case Value::Kind::address: return "address";
    case Value::Kind::reference: return "reference";
    case Value::Kind::keys: return "keys";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& os, Value const& v) { return os << v.stringValue(); }

String8 stringValue(PtrInterface const* p) {
  if (!p) return "<none>";
  if (auto const* e = dynamic_cast<Entity const*>(p)) return stringValue(e);
  return p->fwkType().name();
}

}  // namespace Orba
