#include "host/state/StateDatabase.h"

#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "config/StatePaths.h"
#include "host/state/StatePatch.h"
#include "orba/Trace.h"

namespace host {

namespace {

using Kind = JsonChange::Kind;
using Strand::IntfId;

Orba::TraceFacility& hostTrace() {
  static Orba::TraceFacility& f = Orba::traceFacility("Host");
  return f;
}

Strand::EthAddr macOf(Json const& v) { return *Strand::EthAddr::parse(v.get<std::string>()); }
Strand::IpAddr ipOf(Json const& v) { return *Strand::IpAddr::parse(v.get<std::string>()); }

/// Entities the host made: only the agent's view of them is read-only.
template <class T>
T* mutableOf(Orba::Ptr<T const> const& p) {
  return const_cast<T*>(p.ptr());
}

Orba::Ptr<EntityMib::Card const> newCard(Orba::Name name, Json const& card) {
  return new EntityMib::Card(std::move(name), card["softwareRev"].get<std::string>());
}

Orba::Ptr<EntityMib::CardSlot const> newCardSlot(std::string const& index, Json const& slot) {
  Orba::Ptr<EntityMib::CardSlot> s(new EntityMib::CardSlot(EntityMib::ParentIndex(std::stoul(index))));
  if (slot.contains("card")) s->cardIs(newCard("card", slot["card"]));
  return s;
}

Orba::Ptr<EntityMib::Chassis const> newChassis(Json const& chassis) {
  Orba::Ptr<EntityMib::Chassis> c(new EntityMib::Chassis("chassis"));
  for (auto const& [index, slot] : chassis["cardSlot"].items()) c->cardSlotIs(newCardSlot(index, slot));
  return c;
}

}  // namespace

/// One change: its kind, its path as tokens, and the values on either side of it.
struct StateDatabase::Step {
  Kind kind;
  std::span<std::string_view const> at;
  Json const* before;     // none when added
  Json const* after;      // none when removed
  Json const* partAfter;  // the whole new value of a part checked whole

  /// The value the change leaves, or for a removal the one it takes away.
  Json const& value() const { return after ? *after : *before; }
  IntfId intf() const { return IntfId(at[2]); }
  [[noreturn]] void doUnexpected() const {
    JsonPointer p;
    for (std::string_view token : at) p /= std::string(token);
    throw std::logic_error("no way to apply a change at " + p.to_string());
  }
};

StateDatabase::StateDatabase(CanonicalOptions options)
    : options_(options),
      em_(new Cairn::EntityManager()),
      bridging_(new Bridging::Config(StatePaths::bridgingConfig.entityName())),
      allDir_(new Interface::AllIntfStatusDir(StatePaths::allIntfStatus.entityName())),
      localDir_(new Interface::AllIntfStatusLocalDir(StatePaths::localIntfStatus.entityName())),
      phyDir_(new Interface::AllEthPhyIntfStatusDir(StatePaths::ethPhyIntfStatus.entityName())),
      lagDir_(new Interface::EthLagIntfStatusDir(StatePaths::ethLagIntfStatus.entityName())),
      cdpConfig_(new Cdp::CdpConfig(StatePaths::cdpConfig.entityName())),
      netStatus_(new System::NetStatus(StatePaths::netStatus.entityName())),
      ipStatus_(new Ip::Status(StatePaths::ipStatus.entityName())),
      entMib_(new EntityMib::Status(StatePaths::entityMib.entityName())),
      state_(emptyCanonicalState()) {
  // In the order of StatePaths::all.
  Orba::Ptr<Orba::Entity> const entities[] = {bridging_, allDir_,    localDir_, phyDir_, lagDir_,
                                              cdpConfig_, netStatus_, ipStatus_, entMib_};
  static_assert(std::size(entities) == StatePaths::all.size());
  for (std::size_t i = 0; i < StatePaths::all.size(); ++i) em_->entityIs(StatePaths::all[i]->mountPath(), entities[i]);
  Fru::slotIdIs(state_["slotId"].get<U32>());
}

std::vector<JsonChange> StateDatabase::doPatch(Json const& patch, StatePlacer const& place) {
  std::vector<JsonChange> changes;
  doPatch(patch, place, &changes);
  return changes;
}

std::size_t StateDatabase::doPatch(Json const& patch, StatePlacer const& place, std::vector<JsonChange>* changes) {
  StatePatch plan(state_, patch, place, options_);
  std::size_t const made = doApply(plan, changes);
  plan.doCommit(state_);
  return made;
}

std::size_t StateDatabase::doApply(StatePatch const& plan, std::vector<JsonChange>* changes) {
  // The agent reads the domain when the host name changes: a host name waits for the domain
  // change that follows it in the same plan, so that the two are read together.
  static std::string_view const hostnameAt[] = {StatePaths::netStatus.path, "hostname"};
  auto const isNet = [](StatePatch::Change const& c, std::string_view field) {
    return c.at.size() == 2 && c.at[0] == StatePaths::netStatus.path && c.at[1] == field;
  };
  std::optional<Step> hostname;
  auto const doHostname = [&] {
    if (hostname) doApplyStep(*std::exchange(hostname, std::nullopt));
  };
  std::size_t made = 0;
  plan.forEachChange([&](StatePatch::Change const& c) {
    ORBA_TRACE(hostTrace(), 8, "StateDatabase", "doPatch", StatePatch::jsonChange(c));
    if (changes) changes->push_back(StatePatch::jsonChange(c));
    ++made;
    Step const step{c.kind, c.at, c.before, c.after, c.partAfter};
    if (isNet(c, "hostname")) {
      hostname = Step{c.kind, hostnameAt, c.before, c.after, c.partAfter};
      return;
    }
    bool const domain = isNet(c, "domainName");
    if (!domain) doHostname();
    doApplyStep(step);
    if (domain) doHostname();
  });
  doHostname();
  return made;
}

std::size_t StateDatabase::doReplace(Json after, std::vector<JsonChange>* changes) {
  doDropReplaced();
  Json patch = StatePatch::patchBetween(state_, after);
  replaced_.push_back(std::move(after));  // the entries that stay as they were
  StatePatch plan(state_, std::move(patch), options_);
  if (changes) changes->clear();
  std::size_t const made = doApply(plan, changes);
  plan.doCommit(state_, &replaced_);
  replaced_.push_back(std::move(patch));
  return made;
}

void StateDatabase::doDropReplaced() noexcept { replaced_.clear(); }

void StateDatabase::doApplyStep(Step const& step) {
  namespace paths = StatePaths;
  std::string_view const top = step.at[0];
  if (top == paths::bridgingConfig.path) doBridging(step);
  else if (top == paths::netStatus.path) doNetStatus(step);
  else if (top == paths::entityMib.path) doEntityMib(step);
  else if (top == "slotId") doSlotId(step);
  else if (top == paths::ipStatus.path) doIpStatus(step);
  else if (top == paths::allIntfStatus.path) doDevices(*allDir_, step);
  else if (top == paths::localIntfStatus.path) doDevices(*localDir_, step);
  else if (top == paths::ethPhyIntfStatus.path) doPhy(step);
  else if (top == paths::ethLagIntfStatus.path) doLag(step);
  else if (top == paths::cdpConfig.path) doCdpConfig(step);
  else step.doUnexpected();
}

void StateDatabase::doBridging(Step const& step) {
  if (step.at.size() != 2) step.doUnexpected();
  bridging_->bridgeMacAddrIs(macOf(step.value()));
}

void StateDatabase::doNetStatus(Step const& step) {
  if (step.at.size() != 2) step.doUnexpected();
  std::string const& text = step.value().get_ref<std::string const&>();
  if (step.at[1] == "hostname") netStatus_->hostnameIs(text);
  else netStatus_->domainNameIs(text);
}

// Nobody is told of entity MIB changes; its readers look when they need it.
void StateDatabase::doEntityMib(Step const& step) {
  auto const& at = step.at;
  bool const removed = step.kind == Kind::removed;
  if (at.size() == 2 && at[1] == "fixedSystem") {
    entMib_->fixedSystemIs(removed ? nullptr : newCard("fixedSystem", step.value()));
  } else if (at.size() == 3 && at[1] == "fixedSystem") {
    mutableOf(entMib_->fixedSystem())->softwareRevIs(step.value().get<std::string>());
  } else if (at.size() == 2 && at[1] == "chassis") {
    entMib_->chassisIs(removed ? nullptr : newChassis(step.value()));
  } else if (at.size() == 4 && removed) {
    // A chassis cannot lose a slot: the one without it replaces it.
    entMib_->chassisIs(newChassis(step.partAfter->at("chassis")));
  } else if (at.size() == 4) {
    mutableOf(entMib_->chassis())->cardSlotIs(newCardSlot(std::string(at[3]), step.value()));
  } else if (at.size() >= 5) {
    auto* slot = mutableOf(entMib_->chassis()->cardSlot(EntityMib::ParentIndex(std::stoul(std::string(at[3])))));
    if (at.size() == 6) mutableOf(slot->card())->softwareRevIs(step.value().get<std::string>());
    else slot->cardIs(removed ? nullptr : newCard("card", step.value()));
  } else {
    step.doUnexpected();
  }
}

void StateDatabase::doSlotId(Step const& step) { Fru::slotIdIs(step.value().get<U32>()); }

void StateDatabase::doIpStatus(Step const& step) {
  if (step.at.size() != 3) step.doUnexpected();
  if (step.kind == Kind::removed) {
    ipStatus_->ipIntfStatusDel(step.intf());
    return;
  }
  ipStatus_->ipIntfStatusIs(new Ip::IpIntfStatus(step.intf(), ipOf(step.value())));
}

// An interface status cannot change its device: a changed one is replaced.
template <class Dir>
void StateDatabase::doDevices(Dir& dir, Step const& step) {
  if (step.at.size() < 3) step.doUnexpected();
  if (step.at.size() == 3 && step.kind == Kind::removed) {
    dir.intfStatusDel(step.intf());
    return;
  }
  Json const& v = step.value();
  std::string const& device = (step.at.size() == 3 ? v.at("deviceName") : v).get_ref<std::string const&>();
  dir.intfStatusIs(new Interface::IntfStatus(step.intf(), device));
}

void StateDatabase::doPhy(Step const& step) {
  IntfId const id = step.intf();
  if (step.at.size() == 3) {
    if (step.kind == Kind::removed) {
      phyDir_->intfStatusDel(id);
    } else {
      Json const& v = step.value();
      Orba::Ptr<Interface::EthPhyIntfStatus> s(new Interface::EthPhyIntfStatus(id));
      s->addrIs(macOf(v["addr"]));
      s->linkStatusIs(v["linkStatus"].get<S32>());
      s->forwardingModelIs(v["forwardingModel"].get<S32>());
      phyDir_->intfStatusIs(s);
    }
    doRefreshMembers(id);
    return;
  }
  Orba::Ptr<Interface::EthPhyIntfStatus> const s = phyDir_->intfStatus(id);
  if (step.at.size() != 4) step.doUnexpected();
  std::string_view const field = step.at[3];
  Json const& v = step.value();
  if (field == "addr") s->addrIs(macOf(v));
  else if (field == "linkStatus") s->linkStatusIs(v.get<S32>());
  else if (field == "forwardingModel") s->forwardingModelIs(v.get<S32>());
  else step.doUnexpected();
}

void StateDatabase::doLag(Step const& step) {
  IntfId const id = step.intf();
  if (step.at.size() == 3) {
    if (step.kind == Kind::removed) {
      lagDir_->intfStatusDel(id);
      return;
    }
    Json const& v = step.value();
    Orba::Ptr<Interface::EthLagIntfStatus> s(new Interface::EthLagIntfStatus(id));
    s->forwardingModelIs(v["forwardingModel"].get<S32>());
    for (Json const& m : v["member"]) s->memberIs(IntfId(m.get<std::string>()), phy(IntfId(m.get<std::string>())));
    lagDir_->intfStatusIs(s);
    return;
  }
  Orba::Ptr<Interface::EthLagIntfStatus> const s = lagDir_->intfStatus(id);
  if (step.at.size() != 4) step.doUnexpected();
  if (step.at[3] == "forwardingModel") {
    s->forwardingModelIs(step.value().get<S32>());
    return;
  }
  Json const& before = *step.before;
  Json const& after = *step.after;
  auto const lists = [](Json const& list, Json const& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  for (Json const& m : before) {
    if (!lists(after, m)) s->memberDel(IntfId(m.get<std::string>()));
  }
  for (Json const& m : after) {
    if (!lists(before, m)) s->memberIs(IntfId(m.get<std::string>()), phy(IntfId(m.get<std::string>())));
  }
}

void StateDatabase::doCdpConfig(Step const& step) {
  if (step.at.size() != 3) step.doUnexpected();
  IntfId const id = step.intf();
  bool const lag = step.at[1] == "lagNames";
  if (step.kind == Kind::removed) {
    lag ? cdpConfig_->lagNamesDel(id) : cdpConfig_->intfNamesDel(id);
    return;
  }
  bool const on = step.value().get<bool>();
  lag ? cdpConfig_->lagNamesIs(id, on) : cdpConfig_->intfNamesIs(id, on);
}

void StateDatabase::doRefreshMembers(IntfId intfId) {
  for (auto it = lagDir_->intfStatusIteratorConst(); it; ++it) {
    if ((*it)->memberHas(intfId)) (*it)->memberIs(intfId, phy(intfId));
  }
}

Orba::Ptr<Interface::EthIntfStatus const> StateDatabase::phy(IntfId intfId) const {
  return phyDir_->intfStatus(intfId);
}

}  // namespace host
