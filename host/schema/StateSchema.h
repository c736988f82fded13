#pragma once
// A state file's form, written once: per path, its fields, the kind of each and what an absent
// one becomes. The checker, the state database, the kernel's producers and the status report
// read it, so that a new field is one line here and its setter in the state database.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/json/Json.h"
#include "interface/EthIntfStatus.h"

namespace host::schema {

/// A platform code and the name a state file may write for it.
struct CodeName {
  std::string_view name;
  S32 code;
};

inline constexpr CodeName linkStatusNames[] = {
    {"unknown", Interface::linkUnknown}, {"down", Interface::linkDown}, {"up", Interface::linkUp}};
inline constexpr CodeName forwardingModelNames[] = {
    {"invalid", Interface::forwardingModelInvalid}, {"unknown", Interface::forwardingModelUnknown},
    {"dataLink", Interface::forwardingModelDataLink}, {"layer1", Interface::forwardingModelLayer1},
    {"bridged", Interface::forwardingModelBridged},  {"routed", Interface::forwardingModelRouted}};

/// The name of `code`, or the code in digits when it has none.
inline std::string codeName(std::span<CodeName const> names, S64 code) {
  for (CodeName const& c : names) {
    if (c.code == code) return std::string(c.name);
  }
  return std::to_string(code);
}

// The keyed members that producers write.
inline constexpr char intfStatus[] = "intfStatus";
inline constexpr char ipIntfStatus[] = "ipIntfStatus";
inline constexpr char intfNames[] = "intfNames";
inline constexpr char lagNames[] = "lagNames";

enum class Kind {
  object,          // `fields`, in their order
  interfaceMap,    // {NAME: `entry`}, keyed by interface name
  slotMap,         // {N: `entry`}, keyed by slot number; `entry`'s `what` goes before N
  text,            // any text
  mac,             // a MAC address, canonical in the platform's text
  ip,              // an IPv4 address in dotted decimal
  flag,            // true or false
  code,            // a name of `codes`, or a 32-bit code; canonical as the code
  interfaceNames,  // [NAME...], each once
  slotNumber,      // 0 to 2^32 - 1
};

struct Field;

struct Shape {
  Kind kind;
  std::vector<Field> fields;         // object
  Shape const* entry = nullptr;      // interfaceMap, slotMap
  std::span<CodeName const> codes;   // code
  std::string what;                  // object: how messages name it, when not by its name
};

struct Field {
  std::string name;
  Shape shape;
  /// The canonical value an absent one takes; none: it stays absent.
  std::optional<Json> orElse;
};

/// One top-level path of a state file and its value's shape.
struct Part {
  std::string path;
  Shape shape;
  /// What the entities hold before anything is written.
  Json orElse;
  /// The interface maps of a keyed part, checked and changed entry by entry; empty for a part
  /// checked whole.
  std::vector<std::string> keyedFields;

  Field const* field(std::string_view name) const;
  bool isKeyed(std::string_view field) const;
};

/// Every part, in the order changes are applied.
std::vector<Part> const& parts();
/// The part at `path`, or null.
Part const* partOf(std::string_view path);
/// The part at `path`, which must be one.
Part const& part(std::string_view path);

/// An entry as the checker makes it canonical, for producers that build one: `values` (moved
/// out) in the order of `shape`'s fields, the rest taking their defaults.
Json entry(Shape const& shape, std::span<Json> values);
template <class... V>
Json entry(Shape const& shape, V&&... values) {
  std::array<Json, sizeof...(V)> given{Json(std::forward<V>(values))...};
  return entry(shape, std::span<Json>(given));
}
/// The entry shape of the keyed member `field` of `path`.
Shape const& entryOf(std::string_view path, std::string_view field);

}  // namespace host::schema
