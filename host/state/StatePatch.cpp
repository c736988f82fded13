/*
 * Turns a merge patch into a plan of checked new values, reports what that plan would change, and
 * then writes it into the state. Planning reads the state and fills one PartPlan for each part
 * concerned, so an error thrown there leaves the state as it was. Lister later compares the plan
 * with that same state, so changes must be visited before doCommit moves the planned values out.
 * Names in the plan are views into the patch or the state, and both must stay put until then. The
 * static functions cut a state down for planning and build a patch from two states.
 */
#include "host/state/StatePatch.h"

#include <algorithm>
#include <type_traits>
#include <unordered_map>

#include "config/StatePaths.h"
#include "host/schema/StateSchema.h"

namespace host {

namespace {

using Kind = JsonChange::Kind;

bool isNull(Json const& v) { return v.is_null(); }

// Built once and shared, so an interface whose device is derived both before and after compares
// equal to itself and yields no change.
Json const& derivedDevice() {
  static Json const v = schema::entry(schema::entryOf(StatePaths::allIntfStatus.path, schema::intfStatus), {});
  return v;
}

Json const* found(Json const& object, std::string_view key) {
  auto const it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

/// The keyed member `field` of part `path` of a canonical state.
Json const& keyedMap(Json const& state, std::string const& path, std::string const& field) {
  // Throws when the path or member is absent, so it relies on a canonical state holding them all,
  // even when empty.
  return state.at(path).at(field);
}

// Copies the tokens, because the views in a Change last only as long as the visit.
JsonPointer pointerOf(std::span<std::string_view const> tokens) {
  JsonPointer out;
  for (std::string_view token : tokens) out.push_back(std::string(token));
  return out;
}

}  // namespace

StatePatch::StatePatch(Json const& state, Json const& patch, ErrorPlacer const& place,
                       CanonicalOptions const& options)
    : state_(state), options_(options) {
  // `patch` is const here, so doPlan is instantiated for Json const and each entry is merged and
  // checked.
  doPlan(patch, place);
}

StatePatch::StatePatch(Json const& state, Json&& canonical, CanonicalOptions const& options, ErrorPlacer const* place)
    : state_(state), options_(options) {
  ErrorPlacer const plain = [](JsonPointer const& at, std::string_view what) {
    return InputError(at.to_string() + ": " + std::string(what));
  };
  // A named rvalue reference is an lvalue, so Patch is deduced as plain Json, which selects the
  // branch in doPlanEntries that moves entries. The placer is used only during planning and is not
  // kept, so the local one suffices.
  doPlan(canonical, place ? *place : plain);
}

template <class Patch>
void StatePatch::doPlan(Patch& patch, ErrorPlacer const& place) {
  StateChecker const checker(place);
  JsonPointer const root;
  if (!patch.is_object()) throw place(root, "a state file is a JSON object whose keys are state-database paths");
  // Every key is checked before anything is planned: the loop below looks up schema paths in the
  // patch, so a key the schema lacks would otherwise be passed over silently.
  for (auto it = patch.begin(); it != patch.end(); ++it) checker.doCheckPath(root / it.key(), it.key());
  for (schema::Part const& part : schema::parts()) {
    auto const written = patch.find(part.path);
    // The device part gets a plan even when the patch leaves it out, because adding or removing an
    // Ethernet interface also adds or removes its derived device. A patch that only adds Ethernet1
    // to the phy part thus yields a device plan with no updates, which still sends Lister to
    // doListDevices.
    bool const devices = options_.deviceForEveryPhy && part.path == StatePaths::allIntfStatus.path;
    if (written == patch.end() && !devices) continue;
    plans_.push_back({&part.path, std::nullopt, {}});
    if (written != patch.end()) doPlanPart(plans_.back(), *written, checker);
  }
}

// A part without keyed members is merged and checked as one value, and null resets it to its empty
// form. A keyed part is planned entry by entry, and null, for the part or for one member, empties
// what it names; members the patch omits get no updates.
template <class Patch>
void StatePatch::doPlanPart(PartPlan& plan, Patch& patch, StateChecker const& checker) {
  std::string const& path = *plan.path;
  JsonPointer const at = JsonPointer() / path;
  std::vector<std::string> const& fields = schema::part(path).keyedFields;
  if (fields.empty()) {
    static Json const empty = emptyCanonicalState();
    plan.whole = patch.is_null() ? empty.at(path) : checker.part(path, at, mergePatched(state_.at(path), patch));
    return;
  }
  if (patch.is_null()) {
    for (std::string const& field : fields) doPlanEntries(plan, field, static_cast<Patch*>(nullptr), checker, at);
    return;
  }
  if (!patch.is_object()) checker.part(path, at, patch);  // throws: a keyed part is an object
  checker.doCheckKeyedPart(path, at, patch);
  for (std::string const& field : fields) {
    auto const written = patch.find(field);
    if (written == patch.end()) continue;
    if (!written->is_null()) checker.doCheckKeyedMap(field, at / field, *written);
    doPlanEntries(plan, field, written->is_null() ? nullptr : &*written, checker, at / field);
  }
}

// A null `patch` empties the member.
template <class Patch>
void StatePatch::doPlanEntries(PartPlan& plan, std::string const& field, Patch* patch, StateChecker const& checker,
                               JsonPointer const& at) {
  Json const& current = keyedMap(state_, *plan.path, field);
  // Removals are held apart and appended last, which gives the order forEachChange promises within
  // a member.
  std::vector<EntryUpdate> removed;
  if (!patch) {
    for (auto it = current.begin(); it != current.end(); ++it) removed.push_back({&field, it.key(), std::nullopt});
  } else {
    for (auto it = patch->begin(); it != patch->end(); ++it) {
      Json const* old = found(current, it.key());
      if (it->is_null()) {
        // A null for a name the state lacks asks for nothing, so it leaves no update.
        if (old) removed.push_back({&field, it.key(), std::nullopt});
        continue;
      }
      // Only the value is moved out; its key stays in the patch, and `name` is a view of that key.
      if constexpr (!std::is_const_v<Patch>) {
        // A canonical entry whole, new or differing (patchBetween leaves no other): no check,
        // no merge, no second comparison.
        plan.updates.push_back({&field, it.key(), std::move(*it)});
        continue;
      }
      // A new entry without nulls is its own merge.
      bool const asWritten = !old && !(it->is_object() && std::any_of(it->begin(), it->end(), isNull));
      Json entry = asWritten ? checker.entry(*plan.path, field, at, it.key(), *it)
                             : checker.entry(*plan.path, field, at, it.key(),
                                             mergePatched(old ? *old : Json::object(), *it));
      // An entry that merges to what is already held is dropped, so applying the same patch twice
      // plans no updates the second time.
      if (!old || !sameJson(*old, entry)) plan.updates.push_back({&field, it.key(), std::move(entry)});
    }
  }
  for (EntryUpdate& u : removed) plan.updates.push_back(std::move(u));
}

/// Works the changes out from the plans, following each path on a stack of tokens.
class StatePatch::Lister {
 public:
  Lister(StatePatch const& plan, Visit const& visit) : plan_(plan), visit_(visit) {}

  void doList() {
    for (PartPlan const& part : plan_.plans_) {
      path_.assign({*part.path});
      if (part.whole) {
        // The whole new part goes along as `partAfter`, so a visitor told of one changed field can
        // still read the rest of the part.
        doDiff(plan_.state_.at(*part.path), *part.whole, &*part.whole);
      } else if (plan_.options_.deviceForEveryPhy && *part.path == StatePaths::allIntfStatus.path) {
        doListDevices(part);
      } else {
        std::string const* field = nullptr;
        Json const* current = nullptr;
        for (EntryUpdate const& u : part.updates) {
          // Comparing pointers is enough, since updates point at the schema's own field strings
          // and those of one member stand together. The member is looked up once per run of
          // updates rather than once per entry.
          if (u.field != field) current = &keyedMap(plan_.state_, *part.path, *(field = u.field));
          // Keeps the part's path and drops the previous entry's member and name.
          path_.resize(1);
          path_.push_back(*u.field);
          path_.push_back(u.name);
          doCompare(found(*current, u.name), u.entry ? &*u.entry : nullptr);
        }
      }
    }
  }

 private:
  void doVisit(Kind kind, Json const* before, Json const* after, Json const* partAfter) {
    visit_(Change{kind, path_, before, after, partAfter});
  }

  // Recurses only where both sides are objects; anything else, arrays included, is compared and
  // reported as one value. From {"a":1,"b":2} to {"a":1,"c":3} it reports `c` added, then `b`
  // removed, and nothing for `a`. A subtree on one side only is a single change at its top. Each
  // push on path_ is matched by a pop, so siblings start from the same path.
  void doDiff(Json const& before, Json const& after, Json const* partAfter) {
    if (!before.is_object() || !after.is_object()) {
      if (!sameJson(before, after)) doVisit(Kind::changed, &before, &after, partAfter);
      return;
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
      path_.push_back(it.key());
      if (Json const* old = found(before, it.key())) doDiff(*old, *it, partAfter);
      else doVisit(Kind::added, nullptr, &*it, partAfter);
      path_.pop_back();
    }
    for (auto it = before.begin(); it != before.end(); ++it) {
      if (after.contains(it.key())) continue;
      path_.push_back(it.key());
      doVisit(Kind::removed, &*it, nullptr, partAfter);
      path_.pop_back();
    }
  }

  /// The change from `before` to `after`, either of which may be absent.
  void doCompare(Json const* before, Json const* after) {
    if (!before && !after) return;
    if (!before) doVisit(Kind::added, nullptr, after, nullptr);
    else if (!after) doVisit(Kind::removed, before, nullptr, nullptr);
    else doDiff(*before, *after, nullptr);
  }

  // Every Ethernet interface without an entry of its own has one without a device: the entity
  // changes where the patch names the entry, or adds or removes the interface.
  void doListDevices(PartPlan const& part) {
    // For each name, an entry of its own wins over the derived one, on both sides. Removing the
    // own entry of an Ethernet1 that stays in the phy part compares that entry with the derived
    // device, so its fields change and the entity is not removed. A new Ethernet2 without an own
    // entry goes from nothing to the derived device and is reported as added.
    std::string const& path = *part.path;
    Json const& explicitBefore = keyedMap(plan_.state_, path, "intfStatus");
    Json const& phyBefore = keyedMap(plan_.state_, StatePaths::ethPhyIntfStatus.path, "intfStatus");
    std::unordered_map<std::string_view, Json const*> explicitAfter;
    std::vector<std::string_view> names;
    for (EntryUpdate const& u : part.updates) {
      explicitAfter[u.name] = u.entry ? &*u.entry : nullptr;
      names.push_back(u.name);
    }
    std::unordered_map<std::string_view, Json const*> phyAfter;
    for (PartPlan const& phys : plan_.plans_) {
      if (*phys.path != StatePaths::ethPhyIntfStatus.path) continue;
      phyAfter.reserve(phys.updates.size());
      for (EntryUpdate const& u : phys.updates) {
        phyAfter[u.name] = u.entry ? &*u.entry : nullptr;
        // Only a phy entry that comes or goes matters here; a changed field leaves the derived
        // device as it was. Names with a device update are already listed and would otherwise be
        // visited twice.
        if (u.entry.has_value() != phyBefore.contains(u.name) && !explicitAfter.contains(u.name)) {
          names.push_back(u.name);
        }
      }
    }
    // The plan decides where it has an update for the name; otherwise the state still holds.
    auto const hasPhyAfter = [&](std::string_view name) {
      auto const it = phyAfter.find(name);
      return it != phyAfter.end() ? it->second != nullptr : phyBefore.contains(name);
    };
    path_.push_back(schema::part(path).keyedFields.front());
    for (std::string_view name : names) {
      Json const* mine = found(explicitBefore, name);
      Json const* before = mine ? mine : (phyBefore.contains(name) ? &derivedDevice() : nullptr);
      auto const written = explicitAfter.find(name);
      // An update that removes the entry gives null here, not `mine`, so the next line can fall
      // back to the derived device.
      Json const* after = written != explicitAfter.end() ? written->second : mine;
      if (!after && hasPhyAfter(name)) after = &derivedDevice();
      path_.push_back(name);
      doCompare(before, after);
      path_.pop_back();
    }
  }

  StatePatch const& plan_;
  Visit const& visit_;
  std::vector<std::string_view> path_;
};

void StatePatch::forEachChange(Visit const& visit) const { Lister(*this, visit).doList(); }

JsonChange StatePatch::jsonChange(Change const& change) { return {pointerOf(change.at), change.kind}; }

void StatePatch::doCommit(Json& state, std::vector<Json>* replaced) {
  // Old objects and arrays are handed to the caller, who chooses when to free them; scalars are
  // simply overwritten.
  auto const put = [replaced](Json& at, Json&& value) {
    if (replaced && at.is_structured()) replaced->push_back(std::exchange(at, std::move(value)));
    else at = std::move(value);
  };
  for (PartPlan& plan : plans_) {
    Json& part = state[*plan.path];
    if (plan.whole) {
      put(part, std::move(*plan.whole));
      continue;
    }
    auto& maps = part.get_ref<Json::object_t&>();
    // Only planned updates are written. Derived devices that Lister reports have no update, so
    // they never enter the state.
    for (EntryUpdate& u : plan.updates) {
      auto& map = maps[*u.field].get_ref<Json::object_t&>();
      auto const at = map.find(u.name);
      if (!u.entry) {
        if (at != map.end()) map.erase(at);
      } else if (at != map.end()) {
        put(at->second, std::move(*u.entry));
      } else {
        map.appendNew(std::string(u.name), std::move(*u.entry));
      }
    }
  }
}

Json StatePatch::readBy(Json const& state, std::vector<Json const*> const& patches) {
  Json out = Json::object();
  for (schema::Part const& schemaPart : schema::parts()) {
    std::string const& path = schemaPart.path;
    std::vector<std::string> const& fields = schemaPart.keyedFields;
    Json const& part = state.at(path);
    // Planning merges into such a part as a whole, so all of it is needed.
    if (fields.empty()) {
      out[path] = part;
      continue;
    }
    Json& outPart = out[path] = Json::object();
    for (std::string const& field : fields) {
      Json const& map = part.at(field);
      Json& outMap = outPart[field] = Json::object();
      auto const copy = [&](std::string const& name) {
        // A name the state lacks is left out, so planning against the copy finds it new, just as
        // against the full state.
        if (Json const* entry = found(map, name)) outMap[name] = *entry;
      };
      // A device entry is derived from the Ethernet interface of the same name.
      std::vector<std::string> const readers =
          path == StatePaths::ethPhyIntfStatus.path ? std::vector<std::string>{path, StatePaths::allIntfStatus.path}
          : path == StatePaths::allIntfStatus.path ? std::vector<std::string>{path, StatePaths::ethPhyIntfStatus.path}
                                                   : std::vector<std::string>{path};
      for (Json const* patch : patches) {
        // Device and phy names are read across both parts because doListDevices looks up each name
        // in both: a patch naming only the device Ethernet1 still needs the phy entry Ethernet1.
        for (std::string const& reader : readers) {
          Json const* written = patch->is_object() ? found(*patch, reader) : nullptr;
          if (!written) continue;
          Json const* names = written->is_object() ? found(*written, field) : nullptr;
          // A null part or member empties the whole map, and planning that lists every entry held,
          // so all of them are copied. A part that is an object but omits this member needs
          // nothing from it.
          if (!written->is_object() || (names && !names->is_object())) {
            outMap = map;  // removed or replaced whole
            break;
          }
          if (names) {
            for (auto it = names->begin(); it != names->end(); ++it) copy(it.key());
          }
        }
      }
    }
  }
  return out;
}

// Canonical states hold every path and keyed member, so their merge difference is exactly
// what differs per path, per keyed entry and per field.
Json StatePatch::patchBetween(Json const& before, Json& after) {
  Json out = Json::object();
  auto& parts = out.get_ref<Json::object_t&>();
  for (schema::Part const& schemaPart : schema::parts()) {
    std::string const& path = schemaPart.path;
    Json const& old = before.at(path);
    Json& now = after.at(path);
    std::vector<std::string> const& fields = schemaPart.keyedFields;
    if (fields.empty()) {
      // Equal parts are left out, so the plan made from this patch does not visit them.
      if (!sameJson(old, now)) parts.appendNew(path, mergePatchBetween(old, now));
      continue;
    }
    Json part = Json::object();
    for (std::string const& field : fields) {
      // Entries that differ go whole: the plan compares them field by field.
      Json entries = mergePatchBetween(old.at(field), now.at(field), 1);
      // Empty differences are dropped here and for the part below, so two equal states give an
      // empty patch.
      if (!entries.empty()) part.get_ref<Json::object_t&>().appendNew(field, std::move(entries));
    }
    if (!part.empty()) parts.appendNew(path, std::move(part));
  }
  return out;
}

}  // namespace host
