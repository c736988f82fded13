/*
 * Finds a type's attributes, handlers and free functions by name, runs them, and words the errors
 * for calls that do not fit. Attribute reads start from the object's own type and end in the
 * std::function stored in its description. Handler and function calls share one overload picker
 * that compares argument counts; argument types are checked later, inside the stored callable.
 */
#include "orba/Description.h"

#include "orba/Exception.h"

namespace Orba {

char const* kindName(AttrKind kind) noexcept {
  switch (kind) {
    case AttrKind::input: return "input";
    case AttrKind::owned: return "owned";
    case AttrKind::ownedCollection: return "owned collection";
    case AttrKind::value: return "value";
    case AttrKind::backReference: return "back-reference";
  }
  return "?";
}

Attribute const* TypeDescription::attribute(Name const& name) const {
  for (Attribute const& a : attributes_) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

namespace {

Attribute const& attributeOf(PtrInterface const& obj, Name const& name) {
  Type const& type = obj.fwkType();
  Attribute const* a = type.description().attribute(name);
  if (!a) throwRangeException(type.name() + " has no attribute " + name);
  return *a;
}

// Joins the counts for an error text: {1, 2, 3} gives "1, 2 or 3", {1, 2} gives "1 or 2".
String8 counts(std::vector<std::size_t> const& n) {
  String8 s;
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (i) s += i + 1 == n.size() ? " or " : ", ";
    s += std::to_string(n[i]);
  }
  return s;
}

/// The overload of `name` among `all` that takes `args.size()` arguments.
Value callOne(std::vector<Callable> const& all, Name const& what, Name const& name, PtrInterface* obj,
              std::vector<Value> const& args) {
  // Counts of same-named overloads that did not fit; still empty after the loop means the name
  // itself is unknown.
  std::vector<std::size_t> arities;
  for (Callable const& c : all) {
    if (c.name != name) continue;
    // Count alone decides, so of two overloads with equal counts the one declared first runs.
    if (c.parameters.size() == args.size()) return c.call(obj, args);
    arities.push_back(c.parameters.size());
  }
  if (arities.empty()) throwRangeException(what + " has no handler or function " + name);
  throwArgumentCount(name, arities, args.size());
}

}  // namespace

void throwArgumentCount(Name const& callable, std::vector<std::size_t> const& n, std::size_t got) {
  // Singular only for a lone overload taking one argument; {0, 1} reads "0 or 1 arguments".
  bool const one = n.size() == 1 && n[0] == 1;
  throw ArgumentException(callable + " takes " + counts(n) + (one ? " argument" : " arguments") + ", not " +
                          std::to_string(got));
}

void throwArgument(Name const& callable, std::size_t index, String8 const& wanted, Value const& got) {
  String8 gotText = kindName(got.kind());
  if (got.kind() == Value::Kind::reference) gotText = "reference to " + got.asReference()->fwkType().name();
  else if (!got.isNull()) gotText += " " + got.stringValue();
  throw ArgumentException(callable + ": argument " + std::to_string(index + 1) + " must be " + wanted + ", not " +
                          gotText);
}

Value attributeValue(PtrInterface const& obj, Name const& name) { return attributeOf(obj, name).read(obj); }

Value attributeMember(PtrInterface const& obj, Name const& name, Value const& key) {
  Attribute const& a = attributeOf(obj, name);
  // Only collections fill in `member`; calling an empty std::function would throw
  // std::bad_function_call instead.
  if (!a.member) throwRangeException(obj.fwkType().name() + "::" + name + " is no collection");
  return a.member(obj, key);
}

Value handlerCall(PtrInterface& obj, Name const& name, std::vector<Value> const& args) {
  Type const& type = obj.fwkType();
  return callOne(type.description().handlers(), type.name(), name, &obj, args);
}

Value functionCall(Name const& name, std::vector<Value> const& args) {
  for (Type const* t : types()) {
    for (Callable const& c : t->description().functions()) {
      // The first type declaring the name settles the call: if no count fits there, callOne throws
      // and later types are not tried.
      if (c.name == name) return callOne(t->description().functions(), t->name(), name, nullptr, args);
    }
  }
  throwRangeException("no registered function " + name);
}

}  // namespace Orba
