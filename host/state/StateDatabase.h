#pragma once
// The nine entities the agent mounts, kept in line with a canonical state (CanonicalState.h)
// by applying only what differs, so that the agent sees the notifications a switch would give.
#include <map>
#include <set>
#include <vector>

#include "host/state/CanonicalState.h"
#include "host/state/StatePatch.h"

#include "cairn/Cairn.h"
#include "config/Config.h"
#include "config/EntityMib.h"
#include "host/json/Json.h"
#include "host/json/JsonPatch.h"
#include "interface/StatusDirs.h"

namespace host {

class StateDatabase {
 public:
  /// Every path holds an empty entity from the start, so that the agent sees every input.
  explicit StateDatabase(CanonicalOptions options = {});
  StateDatabase(StateDatabase const&) = delete;
  StateDatabase& operator=(StateDatabase const&) = delete;

  Orba::Ptr<Cairn::EntityManager> const& entityManager() const noexcept { return em_; }
  /// The canonical state the entities hold, less the device entries the options derive.
  Json const& state() const noexcept { return state_; }

  /// The one way every live change comes in (script steps, reloads, kernel events). `patch`
  /// is a merge patch in a state file's form: {PATH: {...}} merges into what the entities hold
  /// and a null removes what it names, e.g.
  ///   {"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": "down"}}}}
  /// Only what the patch names is checked and compared, so the cost is that of the entries it
  /// writes, whatever the size of the state (one interface: a few microseconds at 10^5, see
  /// BM_ScriptStep in bench/StatePipeline_bench.cpp). Throws the InputError `place` makes for the first
  /// bad value, and then nothing has changed. Otherwise applies exactly the per-key changes
  /// the patch makes, in canonical order: a value is changed in place through its setter, an
  /// entity is replaced only where it cannot change, a member list changes member by member.
  /// Returns the changes.
  std::vector<JsonChange> doPatch(Json const& patch, ErrorPlacer const& place);
  /// The same, listing the changes into `changes` only when given (a kernel start-up makes one
  /// per entry, which nobody reads); returns how many there were.
  std::size_t doPatch(Json const& patch, ErrorPlacer const& place, std::vector<JsonChange>* changes);
  /// The same for a patch whose keyed entries are whole and canonical, as the kernel host writes
  /// them from plain values: they move into the state without a second check or copy (paths,
  /// names and parts given whole are still checked). About a third of a large start-up's time
  /// in the state database. Returns how many changes it made.
  std::size_t doPatchWhole(Json&& patch, ErrorPlacer const& place);
  /// Brings the entities to `after`, a whole canonical state, as doPatch does with the patch of
  /// what differs per path, per keyed entry and per field (its values need no second check).
  /// Returns how many changes it made, and puts them into `changes` when given (a start-up
  /// makes one per entry, which nobody reads). What it replaced stays until doDropReplaced(),
  /// so that freeing a large state need not delay what waits for the new one.
  std::size_t doReplace(Json after, std::vector<JsonChange>* changes = nullptr);
  /// Frees what the last doReplace() took out of the state.
  void doDropReplaced() noexcept;
  /// How the process lets a step that must not fail for want of memory use room it keeps back:
  /// `hook(true)` before committing changes already applied, `hook(false)` after. None: no room.
  static void roomHookIs(void (*hook)(bool enter)) noexcept;

 private:
  using Change = StatePatch::Change;
  class Applied;
  /// Applies the plan's changes to the entities and returns how many there were; lists them
  /// into `changes` when given. A change that fails (memory, an agent's reaction) leaves the
  /// entities as state() holds them and `changes` as it was, and the error goes on.
  std::size_t doApply(StatePatch const& plan, std::vector<JsonChange>* changes = nullptr);
  std::size_t doApply(StatePatch const& plan, std::vector<JsonChange>* changes, Applied& applied);
  void doUndo(Applied const& applied) noexcept;
  void doCommit(StatePatch& plan, std::vector<Json>* replaced) noexcept;
  void doApplyChange(Change const& change);
  void doBridging(Change const& change);
  void doNetStatus(Change const& change);
  void doEntityMib(Change const& change);
  void doSlotId(Change const& change);
  void doIpStatus(Change const& change);
  template <class Dir>
  void doDevices(Dir& dir, Change const& change);
  void doPhy(Change const& change);
  void doLag(Change const& change);
  void doCdpConfig(Change const& change);
  /// Points every port-channel that lists `intfId` at its current Ethernet status, or none.
  void doRefreshMembers(Strand::IntfId intfId);
  /// Keeps lagsOf_ in line with the members port-channel `lag` lists before and after a change.
  void doIndexMembers(Strand::IntfId lag, Json const* before, Json const* after);
  Orba::Ptr<Interface::EthIntfStatus const> phy(Strand::IntfId intfId) const;

  // Constant after construction
  CanonicalOptions const options_;
  Orba::Ptr<Cairn::EntityManager> const em_;
  Orba::Ptr<Bridging::Config> const bridging_;
  Orba::Ptr<Interface::AllIntfStatusDir> const allDir_;
  Orba::Ptr<Interface::AllIntfStatusLocalDir> const localDir_;
  Orba::Ptr<Interface::AllEthPhyIntfStatusDir> const phyDir_;
  Orba::Ptr<Interface::EthLagIntfStatusDir> const lagDir_;
  Orba::Ptr<Cdp::CdpConfig> const cdpConfig_;
  Orba::Ptr<System::NetStatus> const netStatus_;
  Orba::Ptr<Ip::Status> const ipStatus_;
  Orba::Ptr<EntityMib::Status> const entMib_;

  Json state_;
  std::vector<Json> replaced_;
  // Member -> the port-channels that list it, so that an Ethernet status that comes or goes
  // reaches them without a walk over every port-channel.
  std::map<Strand::IntfId, std::set<Strand::IntfId>> lagsOf_;
};

}  // namespace host
