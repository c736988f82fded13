#pragma once
// What a merge patch does to a canonical state, worked out from only what the patch touches.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/state/CanonicalState.h"
#include "host/json/Json.h"
#include "host/json/JsonPatch.h"

namespace host {

/// A patch is in a state file's form and merges as RFC 7386 says (a null removes what it
/// names), over the state as the entities hold it. Only the parts, keyed entries and fields the
/// patch names are checked and compared, so one interface costs the same at any size of state.
class StatePatch {
 public:
  /// One change, with the values on either side: `before` in the state planned against (null
  /// when added), `after` in the patch (null when removed), `partAfter` the whole new value of
  /// a part checked whole (null for a keyed part). `at` is its path: the part's path, then the
  /// keys down to the value, valid during the visit only. Changes are worked out as they are
  /// visited and kept nowhere, since a start-up makes one per entry.
  struct Change {
    JsonChange::Kind kind;
    std::span<std::string_view const> at;
    Json const* before;
    Json const* after;
    Json const* partAfter;
  };
  using Visit = std::function<void(Change const&)>;

  /// Checks `patch` against `state`, a canonical state without derived device entries (see
  /// CanonicalOptions), which must not change while the plan lives; nor must `patch`. Throws the InputError that
  /// `place` makes for the first bad value the patch writes.
  StatePatch(Json const& state, Json const& patch, ErrorPlacer const& place, CanonicalOptions const& options);
  /// The same for a patch of canonical values (what patchBetween makes: keyed entries whole),
  /// taken apart as it is planned: its entries move into the plan without a second check or copy.
  /// Paths, names and parts given whole are still checked, with errors from `place` when given.
  /// `canonical` must outlive the plan.
  StatePatch(Json const& state, Json&& canonical, CanonicalOptions const& options, ErrorPlacer const* place = nullptr);
  StatePatch(StatePatch const&) = delete;
  StatePatch& operator=(StatePatch const&) = delete;

  /// Visits the changes in canonical order; within a keyed member, what is added or changed
  /// before what is removed. Until doCommit().
  void forEachChange(Visit const& visit) const;
  static JsonChange jsonChange(Change const& change);
  /// Brings `state` (the one planned against) to what the patch makes of it; the plan is spent.
  /// What it replaces goes into `replaced` when given.
  void doCommit(Json& state, std::vector<Json>* replaced = nullptr);

  /// The part of canonical `state` that planning `patches` one after another reads: whole
  /// parts, and of each keyed member only the entries a patch names (all of it where a patch
  /// removes it whole). Lets a script be checked in advance without copying a large state.
  static Json readBy(Json const& state, std::vector<Json const*> const& patches);
  /// The patch that brings canonical `before` to canonical `after`: per part, and per keyed
  /// entry the ones that differ, whole (the plan compares them field by field).
  /// Takes what it needs out of `after`, leaving the rest (the unchanged entries) to the caller.
  static Json patchBetween(Json const& before, Json& after);

 private:
  struct EntryUpdate {
    std::string const* field;  // one of its part's schema::Part::keyedFields
    std::string_view name;     // a key of the patch, or of the state where a member is emptied
    std::optional<Json> entry;  // none: removed
  };
  struct PartPlan {
    std::string const* path;  // a schema::Part's
    std::optional<Json> whole;         // a part checked whole, when the patch names it
    std::vector<EntryUpdate> updates;  // a keyed part
  };

  /// `Patch` is Json const for a patch as written, Json for one of canonical entries to take.
  template <class Patch>
  void doPlan(Patch& patch, ErrorPlacer const& place);
  template <class Patch>
  void doPlanPart(PartPlan& plan, Patch& patch, StateChecker const& checker);
  template <class Patch>
  void doPlanEntries(PartPlan& plan, std::string const& field, Patch* patch, StateChecker const& checker,
                     JsonPointer const& at);
  class Lister;

  Json const& state_;
  CanonicalOptions const options_;
  std::vector<PartPlan> plans_;
};

}  // namespace host
