#include "host/state/StateDatabase.h"

#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "config/StatePaths.h"
#include "host/json/JsonRelease.h"
#include "host/schema/StateSchema.h"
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

/// The value a change leaves, or for a removal the one it takes away.
Json const& valueOf(StatePatch::Change const& c) { return c.after ? *c.after : *c.before; }
IntfId intfOf(StatePatch::Change const& c) { return IntfId(c.at[2]); }
[[noreturn]] void doUnexpected(StatePatch::Change const& c) {
  JsonPointer p;
  for (std::string_view token : c.at) p /= std::string(token);
  throw std::logic_error("no way to apply a change at " + p.to_string());
}

/// How a field of the state file reaches its entity: one line per field of a schema shape.
template <class Entity>
struct Setter {
  char const* field;
  void (*set)(Entity& e, Json const& v);
};

constexpr Setter<Bridging::Config> bridgingSetters[] = {
    {"bridgeMacAddr", [](Bridging::Config& e, Json const& v) { e.bridgeMacAddrIs(macOf(v)); }}};
constexpr Setter<System::NetStatus> netSetters[] = {
    {"hostname", [](System::NetStatus& e, Json const& v) { e.hostnameIs(v.get_ref<std::string const&>()); }},
    {"domainName", [](System::NetStatus& e, Json const& v) { e.domainNameIs(v.get_ref<std::string const&>()); }}};
constexpr Setter<Interface::EthPhyIntfStatus> phySetters[] = {
    {"addr", [](Interface::EthPhyIntfStatus& e, Json const& v) { e.addrIs(macOf(v)); }},
    {"linkStatus", [](Interface::EthPhyIntfStatus& e, Json const& v) { e.linkStatusIs(v.get<S32>()); }},
    {"forwardingModel", [](Interface::EthPhyIntfStatus& e, Json const& v) { e.forwardingModelIs(v.get<S32>()); }}};
// Members change one by one (StateDatabase::doLag).
constexpr Setter<Interface::EthLagIntfStatus> lagSetters[] = {
    {"forwardingModel", [](Interface::EthLagIntfStatus& e, Json const& v) { e.forwardingModelIs(v.get<S32>()); }}};

template <class Entity, std::size_t N>
void doSet(Entity& e, Setter<Entity> const (&setters)[N], StatePatch::Change const& c, std::string_view field) {
  for (Setter<Entity> const& s : setters) {
    if (field == s.field) return s.set(e, valueOf(c));
  }
  doUnexpected(c);
}

/// Every field of `shape` that is set whole has a setter, so that a field added to the schema
/// without one fails at once, not when it first changes.
template <class Entity, std::size_t N>
void doCheckSetters(schema::Shape const& shape, Setter<Entity> const (&setters)[N], std::string_view path) {
  for (schema::Field const& f : shape.fields) {
    if (f.shape.kind == schema::Kind::interfaceNames) continue;
    auto const named = [&f](Setter<Entity> const& s) { return f.name == s.field; };
    if (std::find_if(std::begin(setters), std::end(setters), named) == std::end(setters)) {
      throw std::logic_error("no setter for " + f.name + " in " + std::string(path));
    }
  }
}

bool settersComplete() {
  namespace paths = StatePaths;
  doCheckSetters(schema::part(paths::bridgingConfig.path).shape, bridgingSetters, paths::bridgingConfig.path);
  doCheckSetters(schema::part(paths::netStatus.path).shape, netSetters, paths::netStatus.path);
  doCheckSetters(schema::entryOf(paths::ethPhyIntfStatus.path, schema::intfStatus), phySetters,
                 paths::ethPhyIntfStatus.path);
  doCheckSetters(schema::entryOf(paths::ethLagIntfStatus.path, schema::intfStatus), lagSetters,
                 paths::ethLagIntfStatus.path);
  return true;
}

}  // namespace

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
  [[maybe_unused]] static bool const complete = settersComplete();
  Fru::slotIdIs(state_["slotId"].get<U32>());
}

std::vector<JsonChange> StateDatabase::doPatch(Json const& patch, ErrorPlacer const& place) {
  std::vector<JsonChange> changes;
  doPatch(patch, place, &changes);
  return changes;
}

std::size_t StateDatabase::doPatch(Json const& patch, ErrorPlacer const& place, std::vector<JsonChange>* changes) {
  StatePatch plan(state_, patch, place, options_);
  std::size_t const made = doApply(plan, changes);
  doCommit(plan, nullptr);
  return made;
}

namespace {

void (*roomHook)(bool enter) = nullptr;

/// While it lives, memory that runs out may take the room the process keeps back.
struct Room {
  Room() noexcept {
    if (roomHook) roomHook(true);
  }
  ~Room() {
    if (roomHook) roomHook(false);
  }
  Room(Room const&) = delete;
  Room& operator=(Room const&) = delete;
};

bool isNet(std::span<std::string_view const> at, std::string_view field) {
  return at.size() == 2 && at[0] == StatePaths::netStatus.path && at[1] == field;
}

}  // namespace

/// The changes applied so far, in order, to be taken back if one fails. Their values live in
/// the plan and in the state it was planned against, which stay until the plan is committed.
class StateDatabase::Applied {
 public:
  void doAdd(Change const& c) {
    tokens_.insert(tokens_.end(), c.at.begin(), c.at.end());
    changes_.push_back({c.kind, c.before, c.after, c.partAfter, tokens_.size() - c.at.size(), c.at.size()});
  }
  template <class F>
  void forEachInReverse(F const& f) const noexcept {
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
      std::span<std::string_view const> const at(tokens_.data() + it->from, it->size);
      f(Change{it->kind, at, it->before, it->after, it->partAfter});
    }
  }

 private:
  struct Kept {
    Kind kind;
    Json const* before;
    Json const* after;
    Json const* partAfter;
    std::size_t from;
    std::size_t size;
  };
  std::vector<std::string_view> tokens_;
  std::vector<Kept> changes_;
};

std::size_t StateDatabase::doPatchWhole(Json&& patch, ErrorPlacer const& place) {
  StatePatch plan(state_, std::move(patch), options_, &place);
  std::size_t const made = doApply(plan);
  doCommit(plan, nullptr);
  return made;
}

std::size_t StateDatabase::doApply(StatePatch const& plan, std::vector<JsonChange>* changes) {
  std::size_t const listed = changes ? changes->size() : 0;
  Applied applied;
  try {
    return doApply(plan, changes, applied);
  } catch (...) {
    Room const room;
    doUndo(applied);
    if (changes) changes->erase(changes->begin() + static_cast<std::ptrdiff_t>(listed), changes->end());
    throw;
  }
}

std::size_t StateDatabase::doApply(StatePatch const& plan, std::vector<JsonChange>* changes, Applied& applied) {
  // The agent reads the domain when the host name changes: a host name waits for the domain
  // change that follows it in the same plan, so that the two are read together.
  static std::string_view const hostnameAt[] = {StatePaths::netStatus.path, "hostname"};
  auto const doApplyKept = [&](Change const& c) {
    applied.doAdd(c);  // first, so that a change that fails midway is taken back too
    doApplyChange(c);
  };
  std::optional<Change> hostname;
  auto const doHostname = [&] {
    if (hostname) doApplyKept(*std::exchange(hostname, std::nullopt));
  };
  std::size_t made = 0;
  plan.forEachChange([&](StatePatch::Change const& c) {
    ORBA_TRACE(hostTrace(), 8, "StateDatabase", "doPatch", StatePatch::jsonChange(c));
    if (changes) changes->push_back(StatePatch::jsonChange(c));
    ++made;
    if (isNet(c.at, "hostname")) {
      hostname = Change{c.kind, hostnameAt, c.before, c.after, c.partAfter};  // `at` outlives the visit
      return;
    }
    bool const domain = isNet(c.at, "domainName");
    if (!domain) doHostname();
    doApplyKept(c);
    if (domain) doHostname();
  });
  doHostname();
  return made;
}

// Each change is undone by its opposite, last first: the entities' setters and removals of
// what is absent allocate little and fail on nothing but memory, which the failure that led
// here has just given back, or which the room kept back gives. If that is not enough the
// process ends, saying so, rather than go on with entities that differ from state().
void StateDatabase::doUndo(Applied const& applied) noexcept {
  auto const opposite = [this](Change const& c) {
    Kind const kind = c.kind == Kind::added ? Kind::removed : c.kind == Kind::removed ? Kind::added : Kind::changed;
    // A part checked whole goes back to the value the state still holds.
    Json const* part = c.partAfter ? &state_.get_ref<Json::object_t const&>().find(c.at[0])->second : nullptr;
    return Change{kind, c.at, c.after, c.before, part};
  };
  std::optional<Change> hostname;  // after the domain, as when applied
  applied.forEachInReverse([&](Change const& c) {
    if (isNet(c.at, "hostname")) {
      hostname = opposite(c);
      return;
    }
    doApplyChange(opposite(c));
    if (hostname && isNet(c.at, "domainName")) doApplyChange(*std::exchange(hostname, std::nullopt));
  });
  if (hostname) doApplyChange(*hostname);
}

std::size_t StateDatabase::doReplace(Json after, std::vector<JsonChange>* changes) {
  doDropReplaced();
  Json patch = StatePatch::patchBetween(state_, after);
  replaced_.push_back(std::move(after));  // the entries that stay as they were
  StatePatch plan(state_, std::move(patch), options_);
  replaced_.push_back(std::move(patch));  // the husk, whose keys name the changes: kept before any applies
  if (changes) changes->clear();
  std::size_t const made = doApply(plan, changes);
  doCommit(plan, &replaced_);
  return made;
}

void StateDatabase::roomHookIs(void (*hook)(bool enter)) noexcept { roomHook = hook; }

// Past the apply there is no way back: the commit may take the room kept for it, and one that
// cannot be done even so ends the process, saying so, rather than leave state() half new.
void StateDatabase::doCommit(StatePatch& plan, std::vector<Json>* replaced) noexcept {
  Room const room;
  plan.doCommit(state_, replaced);
}

void StateDatabase::doDropReplaced() noexcept {
  for (Json& j : replaced_) doRelease(j);
  replaced_.clear();
}

void StateDatabase::doApplyChange(Change const& change) {
  namespace paths = StatePaths;
  std::string_view const top = change.at[0];
  if (top == paths::bridgingConfig.path) doBridging(change);
  else if (top == paths::netStatus.path) doNetStatus(change);
  else if (top == paths::entityMib.path) doEntityMib(change);
  else if (top == "slotId") doSlotId(change);
  else if (top == paths::ipStatus.path) doIpStatus(change);
  else if (top == paths::allIntfStatus.path) doDevices(*allDir_, change);
  else if (top == paths::localIntfStatus.path) doDevices(*localDir_, change);
  else if (top == paths::ethPhyIntfStatus.path) doPhy(change);
  else if (top == paths::ethLagIntfStatus.path) doLag(change);
  else if (top == paths::cdpConfig.path) doCdpConfig(change);
  else doUnexpected(change);
}

void StateDatabase::doBridging(Change const& change) {
  if (change.at.size() != 2) doUnexpected(change);
  doSet(*bridging_, bridgingSetters, change, change.at[1]);
}

void StateDatabase::doNetStatus(Change const& change) {
  if (change.at.size() != 2) doUnexpected(change);
  doSet(*netStatus_, netSetters, change, change.at[1]);
}

// Nobody is told of entity MIB changes; its readers look when they need it.
void StateDatabase::doEntityMib(Change const& change) {
  auto const& at = change.at;
  bool const removed = change.kind == Kind::removed;
  if (at.size() == 2 && at[1] == "fixedSystem") {
    entMib_->fixedSystemIs(removed ? nullptr : newCard("fixedSystem", valueOf(change)));
  } else if (at.size() == 3 && at[1] == "fixedSystem") {
    mutableOf(entMib_->fixedSystem())->softwareRevIs(valueOf(change).get<std::string>());
  } else if (at.size() == 2 && at[1] == "chassis") {
    entMib_->chassisIs(removed ? nullptr : newChassis(valueOf(change)));
  } else if (at.size() == 4 && removed) {
    // A chassis cannot lose a slot: the one without it replaces it.
    entMib_->chassisIs(newChassis(change.partAfter->at("chassis")));
  } else if (at.size() == 4) {
    mutableOf(entMib_->chassis())->cardSlotIs(newCardSlot(std::string(at[3]), valueOf(change)));
  } else if (at.size() >= 5) {
    auto* slot = mutableOf(entMib_->chassis()->cardSlot(EntityMib::ParentIndex(std::stoul(std::string(at[3])))));
    if (at.size() == 6) mutableOf(slot->card())->softwareRevIs(valueOf(change).get<std::string>());
    else slot->cardIs(removed ? nullptr : newCard("card", valueOf(change)));
  } else {
    doUnexpected(change);
  }
}

void StateDatabase::doSlotId(Change const& change) { Fru::slotIdIs(valueOf(change).get<U32>()); }

void StateDatabase::doIpStatus(Change const& change) {
  if (change.at.size() != 3) doUnexpected(change);
  if (change.kind == Kind::removed) {
    ipStatus_->ipIntfStatusDel(intfOf(change));
    return;
  }
  ipStatus_->ipIntfStatusIs(new Ip::IpIntfStatus(intfOf(change), ipOf(valueOf(change))));
}

// An interface status cannot change its device: a changed one is replaced.
template <class Dir>
void StateDatabase::doDevices(Dir& dir, Change const& change) {
  if (change.at.size() < 3) doUnexpected(change);
  if (change.at.size() == 3 && change.kind == Kind::removed) {
    dir.intfStatusDel(intfOf(change));
    return;
  }
  Json const& v = valueOf(change);
  std::string const& device = (change.at.size() == 3 ? v.at("deviceName") : v).get_ref<std::string const&>();
  dir.intfStatusIs(new Interface::IntfStatus(intfOf(change), device));
}

void StateDatabase::doPhy(Change const& change) {
  IntfId const id = intfOf(change);
  if (change.at.size() == 3) {
    if (change.kind == Kind::removed) {
      phyDir_->intfStatusDel(id);
    } else {
      Json const& v = valueOf(change);
      Orba::Ptr<Interface::EthPhyIntfStatus> s(new Interface::EthPhyIntfStatus(id));
      for (auto const& setter : phySetters) setter.set(*s, v[setter.field]);
      phyDir_->intfStatusIs(s);
    }
    doRefreshMembers(id);
    return;
  }
  Orba::Ptr<Interface::EthPhyIntfStatus> const s = phyDir_->intfStatus(id);
  if (change.at.size() != 4) doUnexpected(change);
  doSet(*s, phySetters, change, change.at[3]);
}

void StateDatabase::doIndexMembers(IntfId lag, Json const* before, Json const* after) {
  if (before) {
    for (Json const& m : *before) {
      auto const it = lagsOf_.find(IntfId(m.get_ref<std::string const&>()));
      if (it == lagsOf_.end()) continue;
      it->second.erase(lag);
      if (it->second.empty()) lagsOf_.erase(it);
    }
  }
  if (after) {
    for (Json const& m : *after) lagsOf_[IntfId(m.get_ref<std::string const&>())].insert(lag);
  }
}

void StateDatabase::doLag(Change const& change) {
  IntfId const id = intfOf(change);
  if (change.at.size() == 3) {
    auto const members = [](Json const* entry) -> Json const* {
      if (!entry || !entry->is_object()) return nullptr;
      auto const it = entry->find("member");
      return it == entry->end() ? nullptr : &*it;
    };
    doIndexMembers(id, members(change.before), change.kind == Kind::removed ? nullptr : members(change.after));
    if (change.kind == Kind::removed) {
      lagDir_->intfStatusDel(id);
      return;
    }
    Json const& v = valueOf(change);
    Orba::Ptr<Interface::EthLagIntfStatus> s(new Interface::EthLagIntfStatus(id));
    for (auto const& setter : lagSetters) setter.set(*s, v[setter.field]);
    for (Json const& m : v["member"]) s->memberIs(IntfId(m.get<std::string>()), phy(IntfId(m.get<std::string>())));
    lagDir_->intfStatusIs(s);
    return;
  }
  Orba::Ptr<Interface::EthLagIntfStatus> const s = lagDir_->intfStatus(id);
  if (change.at.size() != 4) doUnexpected(change);
  if (change.at[3] != "member") {
    doSet(*s, lagSetters, change, change.at[3]);
    return;
  }
  Json const& before = *change.before;
  Json const& after = *change.after;
  doIndexMembers(id, &before, &after);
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

void StateDatabase::doCdpConfig(Change const& change) {
  if (change.at.size() != 3) doUnexpected(change);
  IntfId const id = intfOf(change);
  bool const lag = change.at[1] == schema::lagNames;
  if (change.kind == Kind::removed) {
    lag ? cdpConfig_->lagNamesDel(id) : cdpConfig_->intfNamesDel(id);
    return;
  }
  bool const on = valueOf(change).get<bool>();
  lag ? cdpConfig_->lagNamesIs(id, on) : cdpConfig_->intfNamesIs(id, on);
}

void StateDatabase::doRefreshMembers(IntfId intfId) {
  auto const lags = lagsOf_.find(intfId);
  if (lags == lagsOf_.end()) return;
  for (IntfId const lag : lags->second) {
    if (auto const s = lagDir_->intfStatus(lag)) s->memberIs(intfId, phy(intfId));
  }
}

Orba::Ptr<Interface::EthIntfStatus const> StateDatabase::phy(IntfId intfId) const {
  return phyDir_->intfStatus(intfId);
}

}  // namespace host
