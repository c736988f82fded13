/*
 * Checks a JSON state against the schema and builds its canonical form as a new tree, in which
 * defaults are filled in and equal values are written alike. Checker walks schema and input
 * together, one method per kind of value, and carries a Place that becomes a JSON pointer only
 * when a check fails. The first failure ends the walk by throwing what the caller's ErrorPlacer
 * makes of the place and message. The free functions canonicalize a whole state; StateChecker's
 * methods run the same checks on single parts, maps and entries.
 */
#include "host/state/CanonicalState.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "config/StatePaths.h"
#include "host/json/JsonShown.h"
#include "host/schema/StateSchema.h"
#include "base/EthAddr.h"
#include "base/IpAddr.h"

namespace host {

namespace {

using schema::Field;
using schema::Kind;
using schema::Shape;

constexpr char cellPrefix[] = "cell/";

std::string joined(std::vector<std::string> const& names) {
  std::string out;
  for (std::string const& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The four-iterator form of std::equal is false for different lengths, so a prefix does not
  // match. The casts are needed because tolower is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

Json::object_t& membersOf(Json& object) { return object.get_ref<Json::object_t&>(); }

std::vector<std::string> const& knownPaths() {
  static std::vector<std::string> const paths = [] {
    std::vector<std::string> out;
    for (schema::Part const& p : schema::parts()) out.push_back(p.path);
    return out;
  }();
  return paths;
}

/// A whole integer, however written (-0 is 0), within [low, high].
bool isIntegerIn(Json const& v, std::int64_t low, std::uint64_t high) {
  // Unsigned values are tested first and as unsigned, so one above the signed range is not read as
  // negative. `low` is not looked at here, which is right only while callers pass a `low` of 0 or
  // less.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= high;
  if (!v.is_number_integer()) return false;
  auto const n = v.get<std::int64_t>();
  // A negative number is held against `low` alone: cast to unsigned, -1 would become 2^64 - 1 and
  // fail against `high`.
  return n >= low && (n < 0 || static_cast<std::uint64_t>(n) <= high);
}

/// Where a value is: a chain of tokens on the stack, made into a pointer only for a message,
/// since a check of a large state passes millions of places and fails at most once. A place
/// refers to its parent, which must outlive it.
class Place {
 public:
  // Keeps the pointer's address, so the JsonPointer must outlive this place and those made from
  // it.
  explicit Place(JsonPointer const& root) : root_(&root) {}
  // The token is a view, so its string must live as long as the place does.
  Place operator/(std::string_view token) const { return Place(this, token, 0); }
  // Shifted by one so that 0 can mean "a member": array index 0 is stored as 1 and taken back in
  // pointer().
  Place operator/(std::size_t index) const { return Place(this, {}, index + 1); }
  JsonPointer pointer() const {
    // Recurses up to the root and appends one token per level on the way back, so the pointer
    // comes out from the outside in.
    if (!parent_) return *root_;
    return index_ ? parent_->pointer() / (index_ - 1) : parent_->pointer() / std::string(token_);
  }

 private:
  Place(Place const* parent, std::string_view token, std::size_t index)
      : parent_(parent), token_(token), index_(index) {}

  JsonPointer const* root_ = nullptr;
  Place const* parent_ = nullptr;
  std::string_view token_;
  std::size_t index_ = 0;  // 1 + the array index, or 0 for a member
};

class Checker {
 public:
  // Holds `place` by reference; a Checker must not outlive it.
  explicit Checker(ErrorPlacer const& place) : place_(place) {}

  /// `S` is Json const for a state checked whole, Json for one whose keyed entries are checked
  /// already and are moved out of it.
  template <class S>
  Json state(S& s, CanonicalOptions const& options) const {
    // Named, not a temporary, because `root` keeps its address.
    JsonPointer const rootPointer;
    Place const root(rootPointer);
    if (!s.is_object()) fail(root, "a state file is a JSON object whose keys are state-database paths");
    // All keys are checked before any value, so a misspelled path is reported ahead of errors
    // inside the parts.
    for (auto const& [key, value] : s.items()) doCheckKnownPath(root / key, key);
    Json out = Json::object();
    for (schema::Part const& p : schema::parts()) {
      auto const found = s.find(p.path);
      Place const at = root / p.path;
      // An absent part's default goes through the same check as given input. That is what turns {}
      // into an object with its field defaults, such as the all-zero `bridgeMacAddr`.
      if (found == s.end()) out[p.path] = value(p.shape, p.path, at, p.orElse);
      else if constexpr (std::is_const_v<S>) out[p.path] = value(p.shape, p.path, at, *found);
      else out[p.path] = partOfCheckedEntries(p, at, std::move(*found));
    }
    // Has to wait until every part is in `out`, since it reads one part and adds to another.
    if (options.deviceForEveryPhy) doAddDeviceEntries(out);
    return out;
  }

  /// The canonical form of `v`, of shape `s`; `name` (a field's, or a path) names it in messages.
  Json value(Shape const& s, std::string_view name, Place const& at, Json const& v) const {
    switch (s.kind) {
      case Kind::object: return object(s, s.what.empty() ? jsonQuoted(name) : s.what, at, v);
      case Kind::interfaceMap: return names(*s.entry, name, at, v);
      case Kind::slotMap: return slots(*s.entry, name, at, v);
      case Kind::text: return text(at, v, name);
      case Kind::mac: return mac(at, v);
      case Kind::ip: return ip(at, v);
      case Kind::flag: return flag(at, v);
      case Kind::code: return code(at, v, name, s.codes);
      case Kind::interfaceNames: return members(at, v, name);
      case Kind::slotNumber: return slotNumber(at, v, name);
    }
    // Reached only by a kind that has no case above, so a new Kind needs its case here.
    throw std::logic_error("no check for a value of " + std::string(name));
  }

  void doCheckKnownPath(Place const& at, std::string const& path) const {
    auto const& known = knownPaths();
    if (std::find(known.begin(), known.end(), path) != known.end()) return;
    if (path.starts_with(cellPrefix)) {
      // The search starts just after "cell/". For "cell/1/x" it finds the second slash and leaves
      // "x". Without a second slash, npos + 1 is 0 and `rest` is the whole path, already found
      // unknown, so the general message below is given.
      std::string const rest = path.substr(path.find('/', sizeof cellPrefix - 1) + 1);
      if (std::find(known.begin(), known.end(), rest) != known.end()) {
        fail(at, "write the cell-local path " + jsonQuoted(path) + " without its cell: " + jsonQuoted(rest));
      }
    }
    fail(at, "unknown path " + jsonQuoted(path) + "; known paths: " + joined(known));
  }

  /// `v` as an object whose members are all among `fields`.
  void doCheckFields(Place const& at, Json const& v, std::vector<Field> const& fields, std::string_view what) const {
    // Comes first because the loop below reads member keys, which only an object has.
    doCheckObject(at, v, what);
    for (auto it = v.begin(); it != v.end(); ++it) {
      std::string const& key = it.key();
      auto const named = [&key](Field const& f) { return f.name == key; };
      if (std::find_if(fields.begin(), fields.end(), named) == fields.end()) {
        std::vector<std::string> known;
        for (Field const& f : fields) known.push_back(f.name);
        fail(at / key, "unknown field " + jsonQuoted(key) + " in " + std::string(what) + "; known: " + joined(known));
      }
    }
  }

  void doCheckNames(Place const& at, Json const& v, std::string_view field) const {
    // Looks at the map itself only. Its names and entries are checked one by one, in names() or
    // through StateChecker::entry.
    if (!v.is_object()) fail(at, jsonQuoted(field) + " must be an object keyed by interface name, not " + jsonShown(v));
  }

  void doCheckName(Place const& at, std::string const& name) const {
    bool const printable = std::all_of(name.begin(), name.end(), [](char c) {
      // Bytes from 0x80 up are let through, so names in UTF-8 are accepted; spaces and ASCII
      // control characters are not.
      return std::isgraph(static_cast<unsigned char>(c)) != 0 || (static_cast<unsigned char>(c) & 0x80U);
    });
    // all_of is true for an empty name, so emptiness needs its own test.
    if (name.empty() || !printable) {
      fail(at, "interface name " + jsonQuoted(name) + " must be non-empty, without spaces");
    }
  }

  // Never returns, which is why callers use a parsed value right after their check without an
  // else. The pointer is built here, on the failing path only.
  [[noreturn]] void fail(Place const& at, std::string const& what) const { throw place_(at.pointer(), what); }

 private:
  /// A part whose keyed entries are canonical already: its interface maps are taken whole.
  Json partOfCheckedEntries(schema::Part const& p, Place const& at, Json&& v) const {
    // Without interface maps there are no entries checked beforehand, so the part is checked in
    // full.
    if (p.keyedFields.empty()) return value(p.shape, p.path, at, v);
    doCheckFields(at, v, p.shape.fields, jsonQuoted(p.path));
    Json out = Json::object();
    for (Field const& f : p.shape.fields) {
      auto const it = v.find(f.name);
      if (it == v.end()) {
        // Read without a test: every field of a part with interface maps must have a default, as
        // those made by `keyed` do.
        membersOf(out).appendNew(f.name, Json(*f.orElse));
        continue;
      }
      doCheckNames(at / f.name, *it, f.name);
      // Moved without a look at names or entries. An entry that was not checked before would pass
      // into the canonical state unnoticed.
      membersOf(out).appendNew(f.name, std::move(*it));
    }
    return out;
  }

  Json object(Shape const& s, std::string_view what, Place const& at, Json const& v) const {
    doCheckFields(at, v, s.fields, what);
    Json out = Json::object();
    auto& members = membersOf(out);
    for (Field const& f : s.fields) {
      auto const it = v.find(f.name);
      // The given value wins, then the default; with neither, the field stays absent. Defaults are
      // checked too, so a schema default has to be valid for its own shape.
      Json const* given = it != v.end() ? &*it : f.orElse ? &*f.orElse : nullptr;
      if (given) members.appendNew(f.name, value(f.shape, f.name, at / f.name, *given));
    }
    return out;
  }

  /// {NAME: entry}, keyed by interface name.
  Json names(Shape const& entry, std::string_view field, Place const& at, Json const& v) const {
    doCheckNames(at, v, field);
    Json out = Json::object();
    auto& members = membersOf(out);
    // The keys of a parsed object are distinct.
    for (auto it = v.begin(); it != v.end(); ++it) {
      Place const entryAt = at / it.key();
      // The name is checked before its entry, so a bad name is reported even when the entry is bad
      // as well.
      doCheckName(entryAt, it.key());
      members.appendNew(it.key(), value(entry, it.key(), entryAt, *it));
    }
    return out;
  }

  /// {N: entry}, keyed by slot number.
  Json slots(Shape const& entry, std::string_view field, Place const& at, Json const& v) const {
    doCheckObject(at, v, jsonQuoted(field));
    Json out = Json::object();
    for (auto const& [key, slot] : v.items()) {
      Place const slotAt = at / key;
      if (!isSlotNumber(key)) fail(slotAt, "card slot " + jsonQuoted(key) + " must be a slot number such as \"1\"");
      // The key completes the name used in messages, for example "card slot 3".
      membersOf(out).appendNew(key, object(entry, entry.what + " " + key, slotAt, slot));
    }
    return out;
  }

  void doCheckObject(Place const& at, Json const& v, std::string_view what) const {
    if (!v.is_object()) fail(at, std::string(what) + " must be an object, not " + jsonShown(v));
  }

  Json slotNumber(Place const& at, Json const& v, std::string_view name) const {
    if (!isIntegerIn(v, 0, std::numeric_limits<U32>::max())) {
      fail(at, jsonQuoted(name) + " must be a slot number from 0 to 4294967295, not " + jsonShown(v));
    }
    // Stored as unsigned whatever the input's number type was, so equal slots have one form.
    return v.get<std::uint64_t>();
  }

  Json members(Place const& at, Json const& v, std::string_view name) const {
    if (!v.is_array()) fail(at, jsonQuoted(name) + " must be a list of interface names, not " + jsonShown(v));
    std::set<std::string> seen;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_string()) fail(at / i, "a member is an interface name, not " + jsonShown(v[i]));
      std::string const& member = v[i].get_ref<std::string const&>();
      doCheckName(at / i, member);
      // `second` is false when the name was already in the set. The place is that of the repeated
      // member, not the first one. The list keeps its given order.
      if (!seen.insert(member).second) fail(at / i, "member " + jsonQuoted(member) + " is listed twice");
    }
    return v;
  }

  Json flag(Place const& at, Json const& v) const {
    if (!v.is_boolean()) fail(at, "CDP is enabled with true or false, not " + jsonShown(v));
    return v;
  }

  /// The text whole: a NUL inside it would end it early for the C parsers.
  static std::optional<std::string_view> plainText(Json const& v) {
    // Not text and text with a NUL give the same empty result, so ip() and mac() need one failure
    // branch for both. The view returned points into `v`.
    if (!v.is_string()) return std::nullopt;
    std::string const& s = v.get_ref<std::string const&>();
    if (s.find('\0') != std::string::npos) return std::nullopt;
    return std::string_view(s);
  }

  Json ip(Place const& at, Json const& v) const {
    auto const text = plainText(v);
    auto const parsed = text ? Strand::IpAddr::parse(*text) : std::nullopt;
    if (!parsed) fail(at, "bad IPv4 address " + jsonShown(v) + "; expected dotted decimal such as \"10.0.0.1\"");
    // Written from the parsed address rather than copied from the input, so the platform's own
    // text form is what gets stored.
    return parsed->stringValue();
  }

  Json mac(Place const& at, Json const& v) const {
    auto const text = plainText(v);
    auto const parsed = text ? Strand::EthAddr::parse(*text) : std::nullopt;
    if (!parsed) {
      fail(at, "bad MAC address " + jsonShown(v) + "; expected six hexadecimal pairs such as \"00:11:22:33:44:55\"");
    }
    return parsed->stringValue();
  }

  Json text(Place const& at, Json const& v, std::string_view name) const {
    if (!v.is_string()) fail(at, jsonQuoted(name) + " must be text, not " + jsonShown(v));
    return v;
  }

  Json code(Place const& at, Json const& v, std::string_view name, std::span<schema::CodeName const> codes) const {
    // A number in range is kept even if no name in `codes` has it, so codes without a name can be
    // stored too.
    if (isIntegerIn(v, std::numeric_limits<S32>::min(), std::numeric_limits<S32>::max())) {
      return v.get<std::int64_t>();
    }
    if (v.is_string()) {
      for (schema::CodeName const& c : codes) {
        // Case does not matter: "Up" and "up" both become Interface::linkUp. Digits in quotes are
        // text, match no name and are refused.
        if (equalsIgnoringCase(v.get_ref<std::string const&>(), c.name)) return c.code;
      }
    }
    std::vector<std::string> known;
    for (schema::CodeName const& c : codes) known.emplace_back(c.name);
    fail(at, jsonQuoted(name) + " must be one of " + joined(known) + " or a 32-bit code, not " + jsonShown(v));
  }

  void doAddDeviceEntries(Json& out) const {
    // An entry made of defaults alone: {"deviceName": ""}.
    static Json const noDevice = schema::entry(schema::entryOf(StatePaths::allIntfStatus.path, schema::intfStatus), {});
    // This reference is held while `out` is indexed again below. Both parts and both maps exist by
    // now, so that indexing finds them and inserts nothing into `out`.
    Json& devices = out[StatePaths::allIntfStatus.path][schema::intfStatus];
    for (auto const& [name, status] : out[StatePaths::ethPhyIntfStatus.path][schema::intfStatus].items()) {
      // An entry that was given is kept; only interfaces with an Ethernet status and no device
      // entry get the default one.
      if (!devices.contains(name)) devices[name] = noDevice;
    }
  }

  static bool isSlotNumber(std::string const& key) {
    // No leading zeros, so a slot has one spelling: "0" and "10" pass, "01" does not. Ten digits
    // are enough for 4294967295 and few enough that stoull cannot overflow.
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return false;
    if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // Still needed after the length test: "9999999999" has ten digits but is too large.
    return std::stoull(key) <= std::numeric_limits<U32>::max();
  }

  ErrorPlacer const& place_;
};

}  // namespace

Json canonicalState(Json const& state, ErrorPlacer const& place, CanonicalOptions const& options) {
  return Checker(place).state(state, options);
}

Json canonicalStateOfCheckedEntries(Json&& state, ErrorPlacer const& place) {
  // `state` is not const here, which selects the branch that moves the keyed maps out, so the
  // caller's object must not be read as a state afterwards. Each keyed entry must already be
  // canonical.
  return Checker(place).state(state, {});
}

Json emptyCanonicalState() {
  // Required by the signature. With an empty object as input, it is called only if a schema
  // default fails its own check.
  ErrorPlacer const never = [](JsonPointer const&, std::string_view what) { return InputError(std::string(what)); };
  return canonicalState(Json::object(), never);
}

void StateChecker::doCheckPath(JsonPointer const& at, std::string const& path) const {
  Checker(place_).doCheckKnownPath(Place(at), path);
}

Json StateChecker::part(std::string const& path, JsonPointer const& at, Json const& v) const {
  // schema::part throws logic_error for an unknown path, so a path from input has to pass
  // doCheckPath first.
  return Checker(place_).value(schema::part(path).shape, path, Place(at), v);
}

void StateChecker::doCheckKeyedPart(std::string const& path, JsonPointer const& at, Json const& v) const {
  // Checks that the part is an object with known field names, not what the fields hold;
  // doCheckKeyedMap and entry() cover the maps.
  Checker(place_).doCheckFields(Place(at), v, schema::part(path).shape.fields, jsonQuoted(path));
}

void StateChecker::doCheckKeyedMap(std::string const& field, JsonPointer const& at, Json const& v) const {
  Checker(place_).doCheckNames(Place(at), v, field);
}

Json StateChecker::entry(std::string const& path, std::string const& field, JsonPointer const& mapAt,
                         std::string const& name, Json const& v) const {
  Checker const checker(place_);
  // Must be a named local: `at` points to it, and a temporary would be gone before the checks
  // below use `at`.
  Place const map(mapAt);
  Place const at = map / name;
  checker.doCheckName(at, name);
  return checker.value(schema::entryOf(path, field), name, at, v);
}

}  // namespace host
