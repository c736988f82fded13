/*
 * Turns a state-database JSON object into one canonical form, or throws at the first value it
 * refuses. canonicalState() makes a Checker for a single call; its state() refuses unknown paths
 * first, then hands each section to a method that takes the section's place and value and returns
 * a checked copy. A missing section is checked as an empty object, so the result has the same
 * top-level keys whatever was left out. Refusals go through fail(), which lets the caller's
 * StatePlacer build the exception from the JSON pointer and the message.
 */
#include "host/CanonicalState.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "interface/EthIntfStatus.h"
#include "strand/EthAddr.h"
#include "strand/IpAddr.h"

namespace host {

namespace {

// Pairs the word a state file may use with the number that the canonical state holds. code()
// searches such a table and, when nothing matches, lists its names in the message in table order.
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

// An array rather than a pointer, so that sizeof counts its characters: 6 here, with the closing
// null. doCheckKnownPath() relies on this to find where the prefix ends.
constexpr char cellPrefix[] = "cell/";

/// A value as a message shows it: containers by kind, scalars as written (long ones cut).
std::string shown(Json const& v) {
  if (v.is_object()) return "an object";
  if (v.is_array()) return "an array";
  std::string text = v.dump();
  // 37 characters and the three dots keep a long value at 40.
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

std::string joined(std::vector<std::string> const& names) {
  std::string out;
  for (std::string const& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The form of std::equal with both ends also compares lengths, so "up" does not match "upper".
  // The casts are needed because std::tolower is undefined for a negative char.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Checks one state. Each section method has the same shape, place and value in, canonical value
// out, which is what lets names() take the check for its entries as a member pointer.
class Checker {
 public:
  Checker(StatePlacer const& place, CanonicalOptions const& options) : place_(place), options_(options) {}

  Json state(Json const& s) const {
    JsonPointer const root;
    if (!s.is_object()) fail(root, "a state file is a JSON object whose keys are state-database paths");
    // Unknown keys are refused before any section is read, so a misspelt path is reported instead
    // of quietly leaving its section at the defaults. A whole path such as "ip/status" is one key,
    // and so one step of the JSON pointer.
    for (auto const& [key, value] : s.items()) doCheckKnownPath(root / key, key);
    // The contains() test must come first: operator[] on a const object requires the key to exist.
    // A section given as null counts as present and is refused as not being an object.
    auto const part = [&](char const* path) { return s.contains(path) ? s[path] : Json::object(); };
    Json out = Json::object();
    out["bridging/config"] = bridging(root / "bridging/config", part("bridging/config"));
    out["sys/net/status"] = netStatus(root / "sys/net/status", part("sys/net/status"));
    out["hardware/entmib"] = entityMib(root / "hardware/entmib", part("hardware/entmib"));
    // The default bypasses slotId(), which accepts only numbers held as unsigned. The JSON parser
    // stores non-negative integers that way, while Json(1) holds a signed one.
    out["slotId"] = s.contains("slotId") ? slotId(root / "slotId", s["slotId"]) : Json(1);
    out["ip/status"] = ipStatus(root / "ip/status", part("ip/status"));
    for (char const* path : {"interface/status/all", "interface/status/local"}) {
      out[path] = directory(root / path, part(path), &Checker::device);
    }
    char const* const phyPath = "interface/status/eth/phy/all";
    out[phyPath] = directory(root / phyPath, part(phyPath), &Checker::phy);
    char const* const lagPath = "interface/status/eth/lag";
    out[lagPath] = directory(root / lagPath, part(lagPath), &Checker::lag);
    out["l2discovery/cdp/config"] = cdpConfig(root / "l2discovery/cdp/config", part("l2discovery/cdp/config"));
    // Runs last because it reads and extends sections of the finished output, whose names have
    // been checked by then.
    if (options_.deviceForEveryPhy) doAddDeviceEntries(out);
    return out;
  }

 private:
  using EntryCheck = Json (Checker::*)(JsonPointer const&, Json const&) const;

  static std::vector<std::string> const& knownPaths() {
    static std::vector<std::string> const paths = {
        "bridging/config",          "sys/net/status",           "hardware/entmib",
        "slotId",                   "ip/status",                "interface/status/all",
        "interface/status/local",   "interface/status/eth/phy/all",
        "interface/status/eth/lag", "l2discovery/cdp/config"};
    return paths;
  }

  void doCheckKnownPath(JsonPointer const& at, std::string const& path) const {
    auto const& known = knownPaths();
    if (std::find(known.begin(), known.end(), path) != known.end()) return;
    if (path.starts_with(cellPrefix)) {
      // The search starts at index 5, just after "cell/", and so finds the slash behind the cell.
      // "cell/1/ip/status" has it at index 6, which leaves "ip/status". With no second slash,
      // find() gives npos, npos + 1 wraps to 0 and the whole path remains; that is no known path,
      // so the general message below is used.
      std::string const rest = path.substr(path.find('/', sizeof cellPrefix - 1) + 1);
      if (std::find(known.begin(), known.end(), rest) != known.end()) {
        fail(at, "write the cell-local path \"" + path + "\" without its cell: \"" + rest + "\"");
      }
    }
    fail(at, "unknown path \"" + path + "\"; known paths: " + joined(known));
  }

  /// `v` as an object whose members are all among `fields`.
  void doCheckObject(JsonPointer const& at, Json const& v, std::string const& what) const {
    if (!v.is_object()) fail(at, what + " must be an object, not " + shown(v));
  }

  // Refuses members it does not know rather than dropping them: a misspelt optional field would
  // otherwise just take its default.
  void doCheckFields(JsonPointer const& at, Json const& v, std::vector<std::string> const& fields,
                     std::string const& what) const {
    doCheckObject(at, v, what);
    for (auto const& [key, value] : v.items()) {
      if (std::find(fields.begin(), fields.end(), key) == fields.end()) {
        fail(at / key, "unknown field \"" + key + "\" in " + what + "; known: " + joined(fields));
      }
    }
  }

  /// The member `field` of the checked object `v`, or `otherwise` when absent.
  static Json const& member(Json const& v, char const* field, Json const& otherwise) {
    // Only absence selects the default. A member that is present but null is returned as it is,
    // and the caller's check then refuses it.
    auto const it = v.find(field);
    return it == v.end() ? otherwise : *it;
  }

  Json bridging(JsonPointer const& at, Json const& v) const {
    doCheckFields(at, v, {"bridgeMacAddr"}, "\"bridging/config\"");
    // The default passes through mac() like a given address, so both are written in the same way.
    return {{"bridgeMacAddr", mac(at / "bridgeMacAddr", member(v, "bridgeMacAddr", zeroMac()))}};
  }

  Json netStatus(JsonPointer const& at, Json const& v) const {
    doCheckFields(at, v, {"hostname", "domainName"}, "\"sys/net/status\"");
    return {{"hostname", text(at / "hostname", member(v, "hostname", ""), "\"hostname\"")},
            {"domainName", text(at / "domainName", member(v, "domainName", ""), "\"domainName\"")}};
  }

  Json entityMib(JsonPointer const& at, Json const& v) const {
    doCheckFields(at, v, {"fixedSystem", "chassis"}, "\"hardware/entmib\"");
    // Here absence is kept: without "fixedSystem" or "chassis" the output has no such key, rather
    // than a card with an empty revision.
    Json out = Json::object();
    if (v.contains("fixedSystem")) out["fixedSystem"] = card(at / "fixedSystem", v["fixedSystem"]);
    if (v.contains("chassis")) {
      JsonPointer const chassisAt = at / "chassis";
      Json const& chassis = v["chassis"];
      doCheckFields(chassisAt, chassis, {"cardSlot"}, "\"chassis\"");
      Json const& slots = member(chassis, "cardSlot", Json::object());
      JsonPointer const slotsAt = chassisAt / "cardSlot";
      doCheckObject(slotsAt, slots, "\"cardSlot\"");
      Json outSlots = Json::object();
      for (auto const& [key, slot] : slots.items()) {
        JsonPointer const slotAt = slotsAt / key;
        if (!isSlotNumber(key)) {
          fail(slotAt, "card slot \"" + key + "\" must be a slot number such as \"1\"");
        }
        doCheckFields(slotAt, slot, {"card"}, "card slot " + key);
        // A slot without a card stays in the output as an empty object, so an empty slot differs
        // from one that is not listed.
        outSlots[key] = Json::object();
        if (slot.contains("card")) outSlots[key]["card"] = card(slotAt / "card", slot["card"]);
      }
      out["chassis"] = {{"cardSlot", outSlots}};
    }
    return out;
  }

  Json card(JsonPointer const& at, Json const& v) const {
    doCheckFields(at, v, {"softwareRev"}, "a card");
    return {{"softwareRev", text(at / "softwareRev", member(v, "softwareRev", ""), "\"softwareRev\"")}};
  }

  Json slotId(JsonPointer const& at, Json const& v) const {
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > std::numeric_limits<U32>::max()) {
      fail(at, "\"slotId\" must be a slot number from 0 to 4294967295, not " + shown(v));
    }
    return v;
  }

  Json ipStatus(JsonPointer const& at, Json const& v) const {
    doCheckFields(at, v, {"ipIntfStatus"}, "\"ip/status\"");
    return {{"ipIntfStatus", names(at / "ipIntfStatus", member(v, "ipIntfStatus", Json::object()),
                                   "\"ipIntfStatus\"", &Checker::ip)}};
  }

  /// {"intfStatus": {NAME: entry}}
  Json directory(JsonPointer const& at, Json const& v, EntryCheck entry) const {
    // at.back() is the last step of the pointer. As a path is a single step, the message shows it
    // whole, for example "interface/status/all".
    doCheckFields(at, v, {"intfStatus"}, "\"" + at.back() + "\"");
    return {{"intfStatus", names(at / "intfStatus", member(v, "intfStatus", Json::object()),
                                 "\"intfStatus\"", entry)}};
  }

  Json device(JsonPointer const& at, Json const& v) const {
    doCheckFields(at, v, {"deviceName"}, "an interface status");
    return {{"deviceName", text(at / "deviceName", member(v, "deviceName", ""), "\"deviceName\"")}};
  }

  Json phy(JsonPointer const& at, Json const& v) const {
    doCheckFields(at, v, {"addr", "linkStatus", "forwardingModel"}, "an Ethernet interface status");
    // The default link status is given as its number, which code() accepts just as it does a name.
    return {{"addr", mac(at / "addr", member(v, "addr", zeroMac()))},
            {"linkStatus", code(at / "linkStatus", member(v, "linkStatus", Interface::linkUnknown),
                                "\"linkStatus\"", linkStatusNames)},
            {"forwardingModel", forwardingModel(at / "forwardingModel", v)}};
  }

  Json lag(JsonPointer const& at, Json const& v) const {
    doCheckFields(at, v, {"forwardingModel", "member"}, "a port-channel status");
    return {{"forwardingModel", forwardingModel(at / "forwardingModel", v)},
            {"member", members(at / "member", member(v, "member", Json::array()))}};
  }

  Json forwardingModel(JsonPointer const& at, Json const& status) const {
    // Takes the whole status, not the member, so that Ethernet interfaces and port-channels share
    // one default: a missing model is "invalid", not "unknown".
    return code(at, member(status, "forwardingModel", Interface::forwardingModelInvalid),
                "\"forwardingModel\"", forwardingModelNames);
  }

  Json members(JsonPointer const& at, Json const& v) const {
    if (!v.is_array()) fail(at, "\"member\" must be a list of interface names, not " + shown(v));
    // Returns the list as given, in its order, once each name has been checked. A repeated name is
    // reported at its second place: in ["a", "b", "a"] that is index 2.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_string()) fail(at / i, "a member is an interface name, not " + shown(v[i]));
      std::string const name = v[i].get<std::string>();
      doCheckName(at / i, name);
      if (!seen.insert(name).second) fail(at / i, "member \"" + name + "\" is listed twice");
    }
    return v;
  }

  Json cdpConfig(JsonPointer const& at, Json const& v) const {
    doCheckFields(at, v, {"intfNames", "lagNames"}, "\"l2discovery/cdp/config\"");
    return {{"intfNames", names(at / "intfNames", member(v, "intfNames", Json::object()),
                                "\"intfNames\"", &Checker::flag)},
            {"lagNames", names(at / "lagNames", member(v, "lagNames", Json::object()),
                               "\"lagNames\"", &Checker::flag)}};
  }

  /// {NAME: entry}, keyed by interface name.
  Json names(JsonPointer const& at, Json const& v, std::string const& what, EntryCheck entry) const {
    if (!v.is_object()) fail(at, what + " must be an object keyed by interface name, not " + shown(v));
    Json out = Json::object();
    for (auto const& [name, value] : v.items()) {
      doCheckName(at / name, name);
      // The name is checked before its value, and the entry check is called through the member
      // pointer. An entry whose value is false, as in "intfNames", is kept and not dropped.
      out[name] = (this->*entry)(at / name, value);
    }
    return out;
  }

  void doCheckName(JsonPointer const& at, std::string const& name) const {
    // Bytes from 0x80 up are accepted whatever isgraph() says, so names in UTF-8 pass. Spaces and
    // control characters do not. all_of() is true for an empty name, hence the separate test for
    // that.
    bool const printable = std::all_of(name.begin(), name.end(), [](char c) {
      return std::isgraph(static_cast<unsigned char>(c)) != 0 || (static_cast<unsigned char>(c) & 0x80U);
    });
    if (name.empty() || !printable) {
      fail(at, "interface name " + Json(name).dump() + " must be non-empty, without spaces");
    }
  }

  Json flag(JsonPointer const& at, Json const& v) const {
    if (!v.is_boolean()) fail(at, "CDP is enabled with true or false, not " + shown(v));
    return v;
  }

  Json ip(JsonPointer const& at, Json const& v) const {
    // A value that is not a string yields nullopt without being parsed, so both kinds of bad input
    // share one message. The dereference below relies on fail() not returning.
    auto const parsed = v.is_string() ? Strand::IpAddr::parse(v.get<std::string>()) : std::nullopt;
    if (!parsed) fail(at, "bad IPv4 address " + shown(v) + "; expected dotted decimal such as \"10.0.0.1\"");
    return parsed->stringValue();
  }

  Json mac(JsonPointer const& at, Json const& v) const {
    auto const parsed = v.is_string() ? Strand::EthAddr::parse(v.get<std::string>()) : std::nullopt;
    if (!parsed) {
      fail(at, "bad MAC address " + shown(v) + "; expected six hexadecimal pairs such as \"00:11:22:33:44:55\"");
    }
    return parsed->stringValue();
  }

  Json text(JsonPointer const& at, Json const& v, std::string const& what) const {
    if (!v.is_string()) fail(at, what + " must be text, not " + shown(v));
    return v;
  }

  template <std::size_t N>
  Json code(JsonPointer const& at, Json const& v, std::string const& what, CodeName const (&names)[N]) const {
    // A number needs only to fit 32 signed bits; it need not be in the table. A fraction such as
    // 1.0 is not an integer to the JSON library and ends in the message below.
    if (v.is_number_integer()) {
      auto const n = v.get<std::int64_t>();
      // Unsigned values are compared as unsigned. Read as int64, 18446744073709551615 would become
      // -1 and pass the signed range test.
      bool const fits = v.is_number_unsigned()
                            ? v.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<S32>::max()}
                            : n >= std::numeric_limits<S32>::min() && n <= std::numeric_limits<S32>::max();
      if (fits) return n;
    }
    if (v.is_string()) {
      for (CodeName const& c : names) {
        if (equalsIgnoringCase(v.get<std::string>(), c.name)) return c.code;
      }
    }
    std::vector<std::string> known;
    for (CodeName const& c : names) known.emplace_back(c.name);
    fail(at, what + " must be one of " + joined(known) + " or a 32-bit code, not " + shown(v));
  }

  void doAddDeviceEntries(Json& out) const {
    // Gives each Ethernet interface that has no entry in "interface/status/all" one with an empty
    // device name; existing entries stay unchanged. "interface/status/local" is left as it was
    // given.
    Json& devices = out["interface/status/all"]["intfStatus"];
    for (auto const& [name, status] : out["interface/status/eth/phy/all"]["intfStatus"].items()) {
      if (!devices.contains(name)) devices[name] = {{"deviceName", ""}};
    }
  }

  static bool isSlotNumber(std::string const& key) {
    // Ten digits are as many as 4294967295 has, so std::stoull cannot overflow below. "0" is
    // accepted but "01" is not, which leaves each slot a single spelling.
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return false;
    if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // The length test alone still lets 4294967296 through; this comparison refuses it.
    return std::stoull(key) <= std::numeric_limits<U32>::max();
  }

  static Json const& zeroMac() {
    // Static, so the reference stays valid after the return, also when member() passes it on.
    static Json const zero = "00:00:00:00:00:00";
    return zero;
  }

  // Marked noreturn so that callers may use a value after a failed test has been ruled out, and so
  // that code() can end without a return.
  [[noreturn]] void fail(JsonPointer const& at, std::string const& what) const { throw place_(at, what); }

  StatePlacer const& place_;
  CanonicalOptions const& options_;
};

}  // namespace

Json canonicalState(Json const& state, StatePlacer const& place, CanonicalOptions const& options) {
  return Checker(place, options).state(state);
}

Json emptyCanonicalState() {
  // An empty object holds nothing to refuse, so this placer only fills the parameter. The result
  // is the set of defaults: slot 1, an all-zero bridge address and no interfaces.
  StatePlacer const never = [](JsonPointer const&, std::string_view what) { return InputError(std::string(what)); };
  return canonicalState(Json::object(), never);
}

}  // namespace host
