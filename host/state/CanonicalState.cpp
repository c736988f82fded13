#include "host/state/CanonicalState.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>

#include "config/StatePaths.h"
#include "host/json/JsonShown.h"
#include "interface/EthIntfStatus.h"
#include "strand/EthAddr.h"
#include "strand/IpAddr.h"

namespace host {

namespace {

struct CodeName {
  char const* name;
  S32 code;
};

constexpr CodeName linkStatusNames[] = {
    {"unknown", Interface::linkUnknown}, {"down", Interface::linkDown}, {"up", Interface::linkUp}};
constexpr CodeName forwardingModelNames[] = {
    {"invalid", Interface::forwardingModelInvalid}, {"unknown", Interface::forwardingModelUnknown},
    {"dataLink", Interface::forwardingModelDataLink}, {"layer1", Interface::forwardingModelLayer1},
    {"bridged", Interface::forwardingModelBridged},  {"routed", Interface::forwardingModelRouted}};

constexpr char cellPrefix[] = "cell/";
constexpr char slotIdPath[] = "slotId";

/// A value as a message shows it: containers by kind, scalars as written (long ones cut).
std::string joined(std::vector<std::string> const& names) {
  std::string out;
  for (std::string const& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

/// Defaults live as long as the program, so that member() can hand out references to them.
Json const& emptyObject() {
  static Json const v = Json::object();
  return v;
}
Json const& emptyArray() {
  static Json const v = Json::array();
  return v;
}
Json const& emptyText() {
  static Json const v = "";
  return v;
}
Json const& zeroMac() {
  static Json const v = "00:00:00:00:00:00";
  return v;
}
Json const& unknownLink() {
  static Json const v = Interface::linkUnknown;
  return v;
}
Json const& invalidForwarding() {
  static Json const v = Interface::forwardingModelInvalid;
  return v;
}

Json::object_t& membersOf(Json& object) { return object.get_ref<Json::object_t&>(); }

/// The member `field` of the checked object `v`, or `otherwise` when absent.
Json const& member(Json const& v, char const* field, Json const& otherwise) {
  auto const it = v.find(field);
  return it == v.end() ? otherwise : *it;
}
// A temporary default would be gone before the reference is used.
Json const& member(Json const& v, char const* field, Json&& otherwise) = delete;

/// A whole integer, however written (-0 is 0), within [low, high].
bool isIntegerIn(Json const& v, std::int64_t low, std::uint64_t high) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= high;
  if (!v.is_number_integer()) return false;
  auto const n = v.get<std::int64_t>();
  return n >= low && (n < 0 || static_cast<std::uint64_t>(n) <= high);
}

/// Where a value is: a chain of tokens on the stack, made into a pointer only for a message,
/// since a check of a large state passes millions of places and fails at most once.
class Place {
 public:
  explicit Place(JsonPointer const& root) : root_(&root) {}
  Place operator/(std::string_view token) const { return Place(this, token, 0); }
  Place operator/(std::size_t index) const { return Place(this, {}, index + 1); }
  JsonPointer pointer() const {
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
  explicit Checker(StatePlacer const& place, bool settled = false) : place_(place), settled_(settled) {}

  using EntryCheck = Json (Checker::*)(Place const&, Json const&) const;

  struct Keyed {
    char const* field;
    EntryCheck entry;
  };

  /// How each part is checked: whole, or its keyed members entry by entry.
  struct Part {
    std::string path;
    Json (Checker::*whole)(Place const&, Json const&) const;
    std::vector<Keyed> keyed;
    std::vector<std::string> fields;
  };

  static std::vector<Part> const& parts() {
    namespace paths = StatePaths;
    auto const keyed = [](paths::StatePath const& p, std::vector<Keyed> fields) {
      std::vector<std::string> names;
      for (Keyed const& k : fields) names.emplace_back(k.field);
      return Part{p.path, nullptr, std::move(fields), std::move(names)};
    };
    static std::vector<Part> const all = {
        {paths::bridgingConfig.path, &Checker::bridging, {}, {}},
        {paths::netStatus.path, &Checker::netStatus, {}, {}},
        {paths::entityMib.path, &Checker::entityMib, {}, {}},
        {slotIdPath, &Checker::slotId, {}, {}},
        keyed(paths::ipStatus, {{"ipIntfStatus", &Checker::ip}}),
        keyed(paths::allIntfStatus, {{"intfStatus", &Checker::device}}),
        keyed(paths::localIntfStatus, {{"intfStatus", &Checker::device}}),
        keyed(paths::ethPhyIntfStatus, {{"intfStatus", &Checker::phy}}),
        keyed(paths::ethLagIntfStatus, {{"intfStatus", &Checker::lag}}),
        keyed(paths::cdpConfig, {{"intfNames", &Checker::flag}, {"lagNames", &Checker::flag}}),
    };
    return all;
  }

  static Part const* partOf(std::string_view path) {
    for (Part const& p : parts()) {
      if (p.path == path) return &p;
    }
    return nullptr;
  }

  static std::vector<std::string> const& knownPaths() {
    static std::vector<std::string> const paths = [] {
      std::vector<std::string> out;
      for (Part const& p : parts()) out.push_back(p.path);
      return out;
    }();
    return paths;
  }

  Json state(Json const& s, CanonicalOptions const& options) const {
    JsonPointer const rootPointer;
    Place const root(rootPointer);
    if (!s.is_object()) fail(root, "a state file is a JSON object whose keys are state-database paths");
    for (auto const& [key, value] : s.items()) doCheckKnownPath(root / key, key);
    Json out = Json::object();
    for (Part const& p : parts()) {
      auto const found = s.find(p.path);
      out[p.path] = part(p, root / p.path, found == s.end() ? defaultOf(p) : *found);
    }
    if (options.deviceForEveryPhy) doAddDeviceEntries(out);
    return out;
  }

  Json part(Part const& p, Place const& at, Json const& v) const {
    if (p.whole) return (this->*p.whole)(at, v);
    doCheckFields(at, v, p.fields, jsonQuoted(p.path));
    Json out = Json::object();
    for (Keyed const& k : p.keyed) {
      out[k.field] = names(at / k.field, member(v, k.field, emptyObject()), k.field, k.entry);
    }
    return out;
  }

  static Json const& defaultOf(Part const& p) {
    static Json const firstSlot = 1;
    return p.path == slotIdPath ? firstSlot : emptyObject();
  }

  void doCheckKnownPath(Place const& at, std::string const& path) const {
    auto const& known = knownPaths();
    if (std::find(known.begin(), known.end(), path) != known.end()) return;
    if (path.starts_with(cellPrefix)) {
      std::string const rest = path.substr(path.find('/', sizeof cellPrefix - 1) + 1);
      if (std::find(known.begin(), known.end(), rest) != known.end()) {
        fail(at, "write the cell-local path " + jsonQuoted(path) + " without its cell: " + jsonQuoted(rest));
      }
    }
    fail(at, "unknown path " + jsonQuoted(path) + "; known paths: " + joined(known));
  }

  void doCheckObject(Place const& at, Json const& v, std::string_view what) const {
    if (!v.is_object()) fail(at, std::string(what) + " must be an object, not " + jsonShown(v));
  }

  /// `v` as an object whose members are all among `fields`.
  void doCheckFields(Place const& at, Json const& v, std::vector<std::string> const& fields,
                     std::string_view what) const {
    doCheckObject(at, v, what);
    for (auto const& [key, value] : v.items()) {
      if (std::find(fields.begin(), fields.end(), key) == fields.end()) {
        fail(at / key, "unknown field " + jsonQuoted(key) + " in " + std::string(what) + "; known: " + joined(fields));
      }
    }
  }

  void doCheckNames(Place const& at, Json const& v, std::string const& field) const {
    if (!v.is_object()) fail(at, jsonQuoted(field) + " must be an object keyed by interface name, not " + jsonShown(v));
  }

  Json entry(EntryCheck check, Place const& at, std::string const& name, Json const& v) const {
    doCheckName(at, name);
    return (this->*check)(at, v);
  }

  [[noreturn]] void fail(Place const& at, std::string const& what) const { throw place_(at.pointer(), what); }

 private:
  Json bridging(Place const& at, Json const& v) const {
    doCheckFields(at, v, {"bridgeMacAddr"}, "\"bridging/config\"");
    Json out = Json::object();
    membersOf(out).appendNew("bridgeMacAddr", mac(at / "bridgeMacAddr", member(v, "bridgeMacAddr", zeroMac())));
    return out;
  }

  Json netStatus(Place const& at, Json const& v) const {
    doCheckFields(at, v, {"hostname", "domainName"}, "\"sys/net/status\"");
    Json out = Json::object();
    auto& members = membersOf(out);
    members.appendNew("hostname", text(at / "hostname", member(v, "hostname", emptyText()), "\"hostname\""));
    members.appendNew("domainName", text(at / "domainName", member(v, "domainName", emptyText()), "\"domainName\""));
    return out;
  }

  Json entityMib(Place const& at, Json const& v) const {
    doCheckFields(at, v, {"fixedSystem", "chassis"}, "\"hardware/entmib\"");
    Json out = Json::object();
    if (v.contains("fixedSystem")) out["fixedSystem"] = card(at / "fixedSystem", v["fixedSystem"]);
    if (v.contains("chassis")) {
      Place const chassisAt = at / "chassis";
      Json const& chassis = v["chassis"];
      doCheckFields(chassisAt, chassis, {"cardSlot"}, "\"chassis\"");
      Json const& slots = member(chassis, "cardSlot", emptyObject());
      Place const slotsAt = chassisAt / "cardSlot";
      doCheckObject(slotsAt, slots, "\"cardSlot\"");
      Json outSlots = Json::object();
      for (auto const& [key, slot] : slots.items()) {
        Place const slotAt = slotsAt / key;
        if (!isSlotNumber(key)) fail(slotAt, "card slot " + jsonQuoted(key) + " must be a slot number such as \"1\"");
        doCheckFields(slotAt, slot, {"card"}, "card slot " + key);
        Json& outSlot = outSlots[key] = Json::object();
        if (slot.contains("card")) outSlot["card"] = card(slotAt / "card", slot["card"]);
      }
      out["chassis"] = {{"cardSlot", std::move(outSlots)}};
    }
    return out;
  }

  Json card(Place const& at, Json const& v) const {
    static std::vector<std::string> const fields = {"softwareRev"};
    doCheckFields(at, v, fields, "a card");
    Json out = Json::object();
    membersOf(out).appendNew("softwareRev",
                             text(at / "softwareRev", member(v, "softwareRev", emptyText()), "\"softwareRev\""));
    return out;
  }

  Json slotId(Place const& at, Json const& v) const {
    if (!isIntegerIn(v, 0, std::numeric_limits<U32>::max())) {
      fail(at, "\"slotId\" must be a slot number from 0 to 4294967295, not " + jsonShown(v));
    }
    return v.get<std::uint64_t>();
  }

  Json device(Place const& at, Json const& v) const {
    static std::vector<std::string> const fields = {"deviceName"};
    doCheckFields(at, v, fields, "an interface status");
    Json out = Json::object();
    membersOf(out).appendNew("deviceName",
                             text(at / "deviceName", member(v, "deviceName", emptyText()), "\"deviceName\""));
    return out;
  }

  Json phy(Place const& at, Json const& v) const {
    static std::vector<std::string> const fields = {"addr", "linkStatus", "forwardingModel"};
    doCheckFields(at, v, fields, "an Ethernet interface status");
    Json out = Json::object();
    auto& members = membersOf(out);
    members.appendNew("addr", mac(at / "addr", member(v, "addr", zeroMac())));
    members.appendNew("linkStatus", code(at / "linkStatus", member(v, "linkStatus", unknownLink()), "\"linkStatus\"",
                                         linkStatusNames));
    members.appendNew("forwardingModel", forwardingModel(at / "forwardingModel", v));
    return out;
  }

  Json lag(Place const& at, Json const& v) const {
    static std::vector<std::string> const fields = {"forwardingModel", "member"};
    doCheckFields(at, v, fields, "a port-channel status");
    Json out = Json::object();
    auto& outMembers = membersOf(out);
    outMembers.appendNew("forwardingModel", forwardingModel(at / "forwardingModel", v));
    outMembers.appendNew("member", members(at / "member", member(v, "member", emptyArray())));
    return out;
  }

  Json forwardingModel(Place const& at, Json const& status) const {
    return code(at, member(status, "forwardingModel", invalidForwarding()), "\"forwardingModel\"",
                forwardingModelNames);
  }

  Json members(Place const& at, Json const& v) const {
    if (!v.is_array()) fail(at, "\"member\" must be a list of interface names, not " + jsonShown(v));
    std::set<std::string> seen;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_string()) fail(at / i, "a member is an interface name, not " + jsonShown(v[i]));
      std::string const& name = v[i].get_ref<std::string const&>();
      doCheckName(at / i, name);
      if (!seen.insert(name).second) fail(at / i, "member " + jsonQuoted(name) + " is listed twice");
    }
    return v;
  }

  /// {NAME: entry}, keyed by interface name.
  Json names(Place const& at, Json const& v, std::string const& field, EntryCheck check) const {
    doCheckNames(at, v, field);
    Json out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    // The keys of a parsed object are distinct.
    if (settled_) {
      // The caller's to take apart (canonicalStateOfSettled).
      Json& taken = const_cast<Json&>(v);
      for (auto it = taken.begin(); it != taken.end(); ++it) members.appendNew(it.key(), std::move(*it));
      return out;
    }
    for (auto it = v.begin(); it != v.end(); ++it) members.appendNew(it.key(), entry(check, at / it.key(), it.key(), *it));
    return out;
  }

  void doCheckName(Place const& at, std::string const& name) const {
    bool const printable = std::all_of(name.begin(), name.end(), [](char c) {
      return std::isgraph(static_cast<unsigned char>(c)) != 0 || (static_cast<unsigned char>(c) & 0x80U);
    });
    if (name.empty() || !printable) {
      fail(at, "interface name " + jsonQuoted(name) + " must be non-empty, without spaces");
    }
  }

  Json flag(Place const& at, Json const& v) const {
    if (!v.is_boolean()) fail(at, "CDP is enabled with true or false, not " + jsonShown(v));
    return v;
  }

  /// The text whole: a NUL inside it would end it early for the C parsers.
  static std::optional<std::string_view> plainText(Json const& v) {
    if (!v.is_string()) return std::nullopt;
    std::string const& s = v.get_ref<std::string const&>();
    if (s.find('\0') != std::string::npos) return std::nullopt;
    return std::string_view(s);
  }

  Json ip(Place const& at, Json const& v) const {
    auto const text = plainText(v);
    auto const parsed = text ? Strand::IpAddr::parse(*text) : std::nullopt;
    if (!parsed) fail(at, "bad IPv4 address " + jsonShown(v) + "; expected dotted decimal such as \"10.0.0.1\"");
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

  Json text(Place const& at, Json const& v, std::string_view what) const {
    if (!v.is_string()) fail(at, std::string(what) + " must be text, not " + jsonShown(v));
    return v;
  }

  template <std::size_t N>
  Json code(Place const& at, Json const& v, std::string_view what, CodeName const (&names)[N]) const {
    if (isIntegerIn(v, std::numeric_limits<S32>::min(), std::numeric_limits<S32>::max())) {
      return v.get<std::int64_t>();
    }
    if (v.is_string()) {
      for (CodeName const& c : names) {
        if (equalsIgnoringCase(v.get_ref<std::string const&>(), c.name)) return c.code;
      }
    }
    std::vector<std::string> known;
    for (CodeName const& c : names) known.emplace_back(c.name);
    fail(at, std::string(what) + " must be one of " + joined(known) + " or a 32-bit code, not " + jsonShown(v));
  }

  void doAddDeviceEntries(Json& out) const {
    Json& devices = out[StatePaths::allIntfStatus.path]["intfStatus"];
    for (auto const& [name, status] : out[StatePaths::ethPhyIntfStatus.path]["intfStatus"].items()) {
      if (!devices.contains(name)) devices[name] = {{"deviceName", ""}};
    }
  }

  static bool isSlotNumber(std::string const& key) {
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return false;
    if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return std::stoull(key) <= std::numeric_limits<U32>::max();
  }

  StatePlacer const& place_;
  bool const settled_;
};

Checker::Part const& partNamed(std::string_view path) {
  Checker::Part const* p = Checker::partOf(path);
  if (!p) throw std::logic_error("no state part " + std::string(path));
  return *p;
}

}  // namespace

Json canonicalState(Json const& state, StatePlacer const& place, CanonicalOptions const& options) {
  return Checker(place).state(state, options);
}

Json canonicalStateOfSettled(Json&& state, StatePlacer const& place) {
  return Checker(place, true).state(state, {});
}

Json emptyCanonicalState() {
  StatePlacer const never = [](JsonPointer const&, std::string_view what) { return InputError(std::string(what)); };
  return canonicalState(Json::object(), never);
}

std::vector<std::string> const& StateChecker::paths() { return Checker::knownPaths(); }

std::vector<std::string> const& StateChecker::keyedFields(std::string_view path) {
  return partNamed(path).fields;
}

bool StateChecker::isKeyed(std::string_view path, std::string_view field) {
  Checker::Part const* p = Checker::partOf(path);
  return p && std::find(p->fields.begin(), p->fields.end(), field) != p->fields.end();
}

void StateChecker::doCheckPath(JsonPointer const& at, std::string const& path) const {
  Checker(place_).doCheckKnownPath(Place(at), path);
}

Json StateChecker::part(std::string const& path, JsonPointer const& at, Json const& v) const {
  return Checker(place_).part(partNamed(path), Place(at), v);
}

void StateChecker::doCheckKeyedPart(std::string const& path, JsonPointer const& at, Json const& v) const {
  Checker(place_).doCheckFields(Place(at), v, partNamed(path).fields, jsonQuoted(path));
}

void StateChecker::doCheckKeyedMap(std::string const& field, JsonPointer const& at, Json const& v) const {
  Checker(place_).doCheckNames(Place(at), v, field);
}

Json StateChecker::entry(std::string const& path, std::string const& field, JsonPointer const& mapAt,
                         std::string const& name, Json const& v) const {
  for (Checker::Keyed const& k : partNamed(path).keyed) {
    if (k.field == field) return Checker(place_).entry(k.entry, Place(mapAt) / name, name, v);
  }
  throw std::logic_error("no keyed member " + field + " in " + path);
}

}  // namespace host
