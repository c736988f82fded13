#pragma once
// The framework's generic interface: a registered type's attributes, handlers and free
// functions, reachable by name. Each class declares its own once, as a table of its existing
// accessors and handlers (`Describe<C>`), so that a renamed accessor breaks the build and
// nothing can drift; the description is built from it once per type, on first use.
#include <functional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/EthAddr.h"
#include "base/IpAddr.h"
#include "orba/Type.h"
#include "orba/Value.h"

namespace Orba {

/// A wrong argument count or type in a generic call.
class ArgumentException : public std::invalid_argument {
 public:
  explicit ArgumentException(String8 const& what) : std::invalid_argument(what) {}
};

/// input: a constructor value or an input the object watches or holds; owned: an object it
/// owns; ownedCollection: a keyed collection of owned members (or of entries); value: its own
/// state; backReference: a plain pointer to its owner.
enum class AttrKind { input, owned, ownedCollection, value, backReference };
/// "input", "owned", "owned collection", "value", "back-reference".
char const* kindName(AttrKind kind) noexcept;

struct Attribute {
  Name name;
  AttrKind kind;
  Type const* declaredBy;
  /// The attribute of `obj` (which must be of the declaring type); keys for a collection.
  std::function<Value(PtrInterface const& obj)> read;
  /// Collections only: the member under `key`, null when absent.
  std::function<Value(PtrInterface const& obj, Value const& key)> member;
};

/// A handler (on an object) or a free function, with the type names of its parameters.
struct Callable {
  Name name;
  std::vector<String8> parameters;
  /// `obj` is null for free functions. Throws ArgumentException on a wrong type.
  std::function<Value(PtrInterface* obj, std::vector<Value> const& args)> call;
};

class TypeDescription {
 public:
  /// Base type's attributes first, then the type's own, each in declaration order.
  std::vector<Attribute> const& attributes() const noexcept { return attributes_; }
  std::vector<Callable> const& handlers() const noexcept { return handlers_; }
  std::vector<Callable> const& functions() const noexcept { return functions_; }
  Attribute const* attribute(Name const& name) const;

 private:
  friend class Type;
  template <class C>
  friend class Describe;
  std::vector<Attribute> attributes_;
  std::vector<Callable> handlers_;  // overloads share a name
  std::vector<Callable> functions_;
};

// ---- the generic operations; each throws RangeException for an unknown name

/// Attribute `name` of `obj`, looked up in `obj`'s own registered type.
Value attributeValue(PtrInterface const& obj, Name const& name);
/// Member `key` of collection attribute `name` of `obj`.
Value attributeMember(PtrInterface const& obj, Name const& name, Value const& key);
/// Runs handler `name` of `obj`, choosing the overload by the number of arguments; its result,
/// null for a handler that returns nothing. Throws ArgumentException on a wrong count or type.
Value handlerCall(PtrInterface& obj, Name const& name, std::vector<Value> const& args);
/// Runs free function `name`, declared by any registered type.
Value functionCall(Name const& name, std::vector<Value> const& args);

// ---- conversions between values and the types accessors use

template <class T>
struct IsPtr : std::false_type {};
template <class T>
struct IsPtr<Ptr<T>> : std::true_type {
  using Element = std::remove_const_t<T>;
};

/// The framework type a `Ptr<T>` or a `T*` refers to.
template <class T>
struct PointeeOf {
  using Type = std::remove_cv_t<std::remove_pointer_t<T>>;
};
template <class T>
struct PointeeOf<Ptr<T>> {
  using Type = std::remove_const_t<T>;
};

template <class T>
Value valueOf(T const& v) {
  if constexpr (std::is_same_v<T, bool>) return Value::boolean(v);
  else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) return Value::integer(static_cast<S64>(v));
  else if constexpr (std::is_floating_point_v<T>) return Value::real(v);
  else if constexpr (std::is_same_v<T, String8>) return Value::text(v);
  else if constexpr (std::is_same_v<T, Strand::IntfId>) return Value::intfId(v);
  else if constexpr (std::is_same_v<T, Strand::EthAddr> || std::is_same_v<T, Strand::IpAddr>) {
    return Value::address(v.stringValue());
  } else if constexpr (IsPtr<T>::value) return Value::reference(v.ptr());
  else if constexpr (std::is_pointer_v<T>) return Value::backReference(v);
  else if constexpr (requires { v.value(); }) return Value::integer(static_cast<S64>(v.value()));
  else static_assert(sizeof(T) == 0, "no generic value for this type");
}

/// The type name a parameter of type `T` is described with.
template <class T>
String8 parameterName() {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, bool>) return "bool";
  else if constexpr (std::is_integral_v<D>) return "integer";
  else if constexpr (std::is_floating_point_v<D>) return "real";
  else if constexpr (std::is_same_v<D, String8>) return "text";
  else if constexpr (std::is_same_v<D, Strand::IntfId>) return "interface id";
  else if constexpr (IsPtr<D>::value) return "reference to " + IsPtr<D>::Element::fwkTypeStatic().name();
  else if constexpr (std::is_pointer_v<D>) return "reference to " + std::remove_cv_t<std::remove_pointer_t<D>>::fwkTypeStatic().name();
  else if constexpr (requires(D d) { d.value(); }) return "integer";
  else static_assert(sizeof(D) == 0, "no generic parameter of this type");
}

[[noreturn]] void throwArgumentCount(Name const& callable, std::vector<std::size_t> const& counts, std::size_t got);
[[noreturn]] void throwArgument(Name const& callable, std::size_t index, String8 const& wanted, Value const& got);

/// Argument `index` (0-based) of `callable` as a `T`; a text names an interface, a null is an
/// empty reference.
template <class T>
std::remove_cvref_t<T> argumentAs(Value const& v, Name const& callable, std::size_t index) {
  using D = std::remove_cvref_t<T>;
  auto const fail = [&] { throwArgument(callable, index, parameterName<D>(), v); };
  if constexpr (std::is_same_v<D, bool>) {
    if (v.kind() != Value::Kind::boolean) fail();
    return v.asBool();
  } else if constexpr (std::is_integral_v<D>) {
    if (v.kind() != Value::Kind::integer) fail();
    return static_cast<D>(v.asInteger());
  } else if constexpr (std::is_floating_point_v<D>) {
    if (v.kind() != Value::Kind::integer && v.kind() != Value::Kind::real) fail();
    return v.asReal();
  } else if constexpr (std::is_same_v<D, String8>) {
    if (v.kind() != Value::Kind::text) fail();
    return v.asText();
  } else if constexpr (std::is_same_v<D, Strand::IntfId>) {
    if (v.kind() == Value::Kind::text) return Strand::IntfId(v.asText());
    if (v.kind() != Value::Kind::intfId) fail();
    return v.asIntfId();
  } else if constexpr (IsPtr<D>::value || std::is_pointer_v<D>) {
    using E = typename PointeeOf<D>::Type;
    if (v.isNull()) return D();
    if (v.kind() != Value::Kind::reference || !v.asReference()->fwkType().isA(E::fwkTypeStatic())) fail();
    // The framework's type says what it is; the cast only undoes the generic holding.
    E* const p = static_cast<E*>(const_cast<PtrInterface*>(v.asReference()));
    return D(p);
  } else if constexpr (requires(D d) { d.value(); }) {
    if (v.kind() != Value::Kind::integer) fail();
    return D(static_cast<decltype(std::declval<D>().value())>(v.asInteger()));
  } else {
    static_assert(sizeof(D) == 0, "no generic parameter of this type");
  }
}

/// Picks one overload of a handler or function by its parameter types:
/// `overload<Strand::IntfId>(&CdpSm::handleIntfNames)`.
template <class... A>
struct Overload {
  template <class C, class R>
  constexpr auto operator()(R (C::*f)(A...)) const noexcept {
    return f;
  }
  template <class C, class R>
  constexpr auto operator()(R (C::*f)(A...) const) const noexcept {
    return f;
  }
  template <class R>
  constexpr auto operator()(R (*f)(A...)) const noexcept {
    return f;
  }
};
template <class... A>
inline constexpr Overload<A...> overload{};

/// The builder of a class's description. `C` is the described class; members are read through
/// the accessors given, which must be callable on a `C const&` (handlers on a `C&`).
template <class C>
class Describe {
 public:
  template <class Getter>
  Describe& input(Name name, Getter g) {
    return attr(std::move(name), AttrKind::input, g);
  }
  template <class Getter>
  Describe& owned(Name name, Getter g) {
    return attr(std::move(name), AttrKind::owned, g);
  }
  template <class Getter>
  Describe& value(Name name, Getter g) {
    return attr(std::move(name), AttrKind::value, g);
  }
  template <class Getter>
  Describe& backReference(Name name, Getter g) {
    return attr(std::move(name), AttrKind::backReference, g);
  }
  /// `iterator` gives the collection's `IteratorConst`, `lookup(key)` one member.
  template <class Iterator, class Lookup>
  Describe& collection(Name name, Iterator iterator, Lookup lookup) {
    Attribute a{std::move(name), AttrKind::ownedCollection, &C::fwkTypeStatic(), {}, {}};
    a.read = [iterator](PtrInterface const& obj) {
      std::vector<Value> keys;
      for (auto it = std::invoke(iterator, self(obj)); it; ++it) keys.push_back(valueOf(it.key()));
      return Value::keys(std::move(keys));
    };
    using It = std::invoke_result_t<Iterator, C const&>;
    using Key = std::remove_cvref_t<decltype(std::declval<It const&>().key())>;
    a.member = [lookup, n = a.name](PtrInterface const& obj, Value const& key) {
      return valueOf(std::invoke(lookup, self(obj), argumentAs<Key>(key, n, 0)));
    };
    d_.attributes_.push_back(std::move(a));
    return *this;
  }
  template <class F>
  Describe& handler(Name name, F f) {
    d_.handlers_.push_back(callable(std::move(name), f));
    return *this;
  }
  template <class F>
  Describe& function(Name name, F f) {
    d_.functions_.push_back(callable(std::move(name), f));
    return *this;
  }

  operator TypeDescription() const { return d_; }

 private:
  static C const& self(PtrInterface const& obj) { return static_cast<C const&>(obj); }
  template <class Getter>
  Describe& attr(Name name, AttrKind kind, Getter g) {
    d_.attributes_.push_back({std::move(name), kind, &C::fwkTypeStatic(),
                              [g](PtrInterface const& obj) { return valueOf(std::invoke(g, self(obj))); }, {}});
    return *this;
  }
  template <class R, class... A, std::size_t... I>
  static Value invoke(std::function<R(A...)> const& f, Name const& n, std::vector<Value> const& args,
                      std::index_sequence<I...>) {
    // Braces convert the arguments in order, so that the first wrong one is reported.
    std::tuple<std::remove_cvref_t<A>...> converted{argumentAs<A>(args[I], n, I)...};
    if constexpr (std::is_void_v<R>) {
      f(std::get<I>(converted)...);
      return {};
    } else {
      return valueOf(f(std::get<I>(converted)...));
    }
  }
  template <class R, class... A>
  static Callable callableOf(Name name, std::function<R(PtrInterface*, A...)> f) {
    Callable c{std::move(name), {parameterName<A>()...}, {}};
    c.call = [f, n = c.name](PtrInterface* obj, std::vector<Value> const& args) {
      if (args.size() != sizeof...(A)) throwArgumentCount(n, {sizeof...(A)}, args.size());
      std::function<R(A...)> const bound = [&](A... a) -> R { return f(obj, std::forward<A>(a)...); };
      return invoke(bound, n, args, std::index_sequence_for<A...>());
    };
    return c;
  }
  template <class R, class... A>
  static Callable callable(Name name, R (C::*f)(A...)) {
    return callableOf<R, A...>(std::move(name), std::function<R(PtrInterface*, A...)>(
        [f](PtrInterface* obj, A... a) -> R { return (static_cast<C*>(obj)->*f)(std::forward<A>(a)...); }));
  }
  template <class R, class... A>
  static Callable callable(Name name, R (C::*f)(A...) const) {
    return callableOf<R, A...>(std::move(name), std::function<R(PtrInterface*, A...)>(
        [f](PtrInterface* obj, A... a) -> R { return (static_cast<C const*>(obj)->*f)(std::forward<A>(a)...); }));
  }
  template <class R, class... A>
  static Callable callable(Name name, R (*f)(A...)) {
    return callableOf<R, A...>(std::move(name), std::function<R(PtrInterface*, A...)>(
        [f](PtrInterface*, A... a) -> R { return f(std::forward<A>(a)...); }));
  }

  TypeDescription d_;
};

}  // namespace Orba
