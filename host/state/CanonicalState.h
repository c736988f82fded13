#pragma once
// A state file's contents checked and brought to one form: every path and field present,
// enumerations as codes, addresses in the platform's text, so that equal states compare equal
// and the difference between two states is exactly what must change in the entities.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/json/InputError.h"
#include "host/json/Json.h"

namespace host {

/// The error for a bad value at `path`, a pointer into the state being checked: placed in the
/// file it came from, or wherever else the value was written.
using ErrorPlacer = std::function<InputError(JsonPointer const& path, std::string_view what)>;

struct CanonicalOptions {
  /// Gives every Ethernet interface that has none an "interface/status/all" entry without a
  /// device, for packet access that needs no kernel device.
  bool deviceForEveryPhy = false;
};

/// The canonical form of `state` (the JSON object of a state file). Throws the InputError that
/// `place` makes for the first bad value. Canonical members, in the order changes are applied:
///   "bridging/config"              {"bridgeMacAddr": MAC}
///   "sys/net/status"               {"hostname": TEXT, "domainName": TEXT}
///   "hardware/entmib"              {["fixedSystem": CARD], ["chassis": {"cardSlot": {N: {["card": CARD]}}}]}
///   "slotId"                       N
///   "ip/status"                    {"ipIntfStatus": {NAME: IP}}
///   "interface/status/all", "interface/status/local"   {"intfStatus": {NAME: {"deviceName": TEXT}}}
///   "interface/status/eth/phy/all" {"intfStatus": {NAME: {"addr": MAC, "linkStatus": CODE, "forwardingModel": CODE}}}
///   "interface/status/eth/lag"     {"intfStatus": {NAME: {"forwardingModel": CODE, "member": [NAME...]}}}
///   "l2discovery/cdp/config"       {"intfNames": {NAME: BOOL}, "lagNames": {NAME: BOOL}}
/// where CARD is {"softwareRev": TEXT}. Absent values take the entities' defaults. The form
/// is host/schema/StateSchema's.
Json canonicalState(Json const& state, ErrorPlacer const& place, CanonicalOptions const& options = {});

/// The same for a state whose keyed entries (see StateChecker) are canonical already, each one
/// checked with StateChecker::entry(): they are moved out of `state`, not checked again; all
/// else is checked as canonicalState() does, in its order.
Json canonicalStateOfCheckedEntries(Json&& state, ErrorPlacer const& place);

/// What the entities hold when they are made: the canonical form of {}.
Json emptyCanonicalState();

/// The checks of canonicalState() one part at a time, for changes that touch only some of a
/// state. A part is a top-level path; a keyed part's members are maps keyed by interface name
/// ("intfStatus", "ipIntfStatus", "intfNames", "lagNames"; schema::Part::keyedFields), checked
/// entry by entry.
class StateChecker {
 public:
  /// `place` must outlive the checker.
  explicit StateChecker(ErrorPlacer const& place) : place_(place) {}

  /// Throws unless `path`, written at `at`, is the path of one of schema::parts().
  void doCheckPath(JsonPointer const& at, std::string const& path) const;
  /// The canonical form of the whole part `path` whose value `v` is written at `at`.
  Json part(std::string const& path, JsonPointer const& at, Json const& v) const;
  /// Throws unless `v` can be a keyed part `path`: an object with only its keyed fields.
  void doCheckKeyedPart(std::string const& path, JsonPointer const& at, Json const& v) const;
  /// Throws unless `v` can be the keyed member `field`: an object.
  void doCheckKeyedMap(std::string const& field, JsonPointer const& at, Json const& v) const;
  /// The canonical form of the entry `name` of the keyed member `field` of `path`, a map
  /// written at `mapAt`.
  Json entry(std::string const& path, std::string const& field, JsonPointer const& mapAt, std::string const& name,
             Json const& v) const;

 private:
  ErrorPlacer const& place_;
};

}  // namespace host
