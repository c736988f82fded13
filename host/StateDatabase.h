#pragma once
// The nine entities the agent mounts, kept in line with a canonical state (CanonicalState.h)
// by applying only what differs, so that the agent sees the notifications a switch would give.
#include <vector>

#include "cairn/Cairn.h"
#include "config/Config.h"
#include "config/EntityMib.h"
#include "host/Json.h"
#include "host/JsonPatch.h"
#include "interface/StatusDirs.h"

namespace host {

class StateDatabase {
 public:
  /// Every path holds an empty entity from the start, so that the agent sees every input.
  StateDatabase();
  StateDatabase(StateDatabase const&) = delete;
  StateDatabase& operator=(StateDatabase const&) = delete;

  Orba::Ptr<Cairn::EntityManager> const& entityManager() const noexcept { return em_; }
  /// The canonical state the entities hold.
  Json const& state() const noexcept { return state_; }

  /// Brings the entities from state() to `after`, a canonical state, one change at a time in
  /// canonical order: a value is changed in place through its setter, an entity is replaced
  /// only where it cannot change, a member list changes member by member. Returns the changes.
  std::vector<JsonChange> doApply(Json const& after);

 private:
  struct Step;
  void doApplyStep(Step const& step);
  void doBridging(Step const& step);
  void doNetStatus(Step const& step);
  void doEntityMib(Step const& step);
  void doSlotId(Step const& step);
  void doIpStatus(Step const& step);
  template <class Dir>
  void doDevices(Dir& dir, Step const& step);
  void doPhy(Step const& step);
  void doLag(Step const& step);
  void doCdpConfig(Step const& step);
  /// Points every port-channel that lists `intfId` at its current Ethernet status, or none.
  void doRefreshMembers(Strand::IntfId intfId);
  Orba::Ptr<Interface::EthIntfStatus const> phy(Strand::IntfId intfId) const;

  // Constant after construction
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
};

}  // namespace host
