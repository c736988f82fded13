/*
 * Keeps a fixed set of entities in step with a JSON state. doApply() compares the held state with
 * the new one and hands each difference, as a Step, to doApplyStep(), which picks a handler by the
 * first path token. The handlers read values from the old or the new whole state and either call a
 * setter on the existing entity or put a new one in its place. Afterwards the new state becomes
 * the base of the next comparison. Handlers rely on the canonical form and convert values without
 * checking them again.
 */
#include "host/StateDatabase.h"

#include <algorithm>
#include <stdexcept>

#include "host/CanonicalState.h"
#include "orba/Trace.h"

namespace host {

namespace {

using Kind = JsonChange::Kind;
using Strand::IntfId;

Orba::TraceFacility& hostTrace() {
  static Orba::TraceFacility& f = Orba::traceFacility("Host");
  return f;
}

// A JsonPointer gives up tokens only from its end, so they are collected backwards and then
// reversed. Tokens come out unescaped: a key with a slash in it, such as "ip/status", stays one
// token.
std::vector<std::string> tokensOf(JsonPointer path) {
  std::vector<std::string> tokens;
  for (; !path.empty(); path.pop_back()) tokens.push_back(path.back());
  std::reverse(tokens.begin(), tokens.end());
  return tokens;
}

// The text must already be a valid address: the parse result is dereferenced directly, here and in
// ipOf().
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

// The key in the state is the slot's number as text, so "3" becomes ParentIndex 3. A slot without
// a "card" key is made empty.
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

/// One change: its kind, its path as tokens, and both whole states.
struct StateDatabase::Step {
  Kind kind;
  std::vector<std::string> at;
  // Both refer to states owned by others, so a Step is good only for the doApplyStep() call it is
  // made for.
  Json const& before;
  Json const& after;

  /// The value `depth` tokens down the path, in the state that holds it.
  Json const& value(std::size_t depth) const { return (kind == Kind::removed ? before : after).at(pointer(depth)); }
  Json const& valueBefore(std::size_t depth) const { return before.at(pointer(depth)); }
  // Rebuilds the first `depth` tokens as a pointer, with 0 meaning the whole document. `depth`
  // must not exceed the number of tokens.
  JsonPointer pointer(std::size_t depth) const {
    JsonPointer p;
    for (std::size_t i = 0; i < depth; ++i) p /= at[i];
    return p;
  }
  // Interface paths run entity, collection, interface name, which puts the name at index 2; at()
  // throws on a shorter path.
  IntfId intf() const { return IntfId(at.at(2)); }
  [[noreturn]] void doUnexpected() const {
    throw std::logic_error("no way to apply a change at " + pointer(at.size()).to_string());
  }
};

StateDatabase::StateDatabase()
    : em_(new Cairn::EntityManager()),
      bridging_(new Bridging::Config("config")),
      allDir_(new Interface::AllIntfStatusDir("all")),
      localDir_(new Interface::AllIntfStatusLocalDir("local")),
      phyDir_(new Interface::AllEthPhyIntfStatusDir("all")),
      lagDir_(new Interface::EthLagIntfStatusDir("lag")),
      cdpConfig_(new Cdp::CdpConfig("config")),
      netStatus_(new System::NetStatus("status")),
      ipStatus_(new Ip::Status("status")),
      entMib_(new EntityMib::Status("entmib")),
      state_(emptyCanonicalState()) {
  em_->entityIs("bridging/config", bridging_);
  em_->entityIs("interface/status/all", allDir_);
  em_->entityIs(Cell::path("interface/status/local", 0), localDir_);
  em_->entityIs("interface/status/eth/phy/all", phyDir_);
  em_->entityIs("interface/status/eth/lag", lagDir_);
  em_->entityIs("l2discovery/cdp/config", cdpConfig_);
  em_->entityIs(Cell::path("sys/net/status", 0), netStatus_);
  em_->entityIs("ip/status", ipStatus_);
  em_->entityIs("hardware/entmib", entMib_);
  // The slot id goes to Fru directly, not through an entity in em_. It has to be set here because
  // doApply() passes on only what differs from state_.
  Fru::slotIdIs(state_["slotId"].get<U32>());
}

std::vector<JsonChange> StateDatabase::doApply(Json const& after) {
  std::vector<JsonChange> const changes = jsonDiff(state_, after);
  for (JsonChange const& change : changes) {
    ORBA_TRACE(hostTrace(), 8, "StateDatabase", "doApply", change);
    doApplyStep(Step{change.kind, tokensOf(change.path), state_, after});
  }
  // Has to wait for the loop to end: each Step refers to state_, where removed values and the old
  // member list of a port-channel are read.
  state_ = after;
  return changes;
}

void StateDatabase::doApplyStep(Step const& step) {
  std::string const& top = step.at.at(0);
  if (top == "bridging/config") doBridging(step);
  else if (top == "sys/net/status") doNetStatus(step);
  else if (top == "hardware/entmib") doEntityMib(step);
  else if (top == "slotId") doSlotId(step);
  else if (top == "ip/status") doIpStatus(step);
  else if (top == "interface/status/all") doDevices(*allDir_, step);
  else if (top == "interface/status/local") doDevices(*localDir_, step);
  else if (top == "interface/status/eth/phy/all") doPhy(step);
  else if (top == "interface/status/eth/lag") doLag(step);
  else if (top == "l2discovery/cdp/config") doCdpConfig(step);
  else step.doUnexpected();
}

void StateDatabase::doBridging(Step const& step) {
  // The bridge address is the one field handled here, so the field's name is not looked at.
  if (step.at.size() != 2) step.doUnexpected();
  bridging_->bridgeMacAddrIs(macOf(step.value(2)));
}

void StateDatabase::doNetStatus(Step const& step) {
  if (step.at.size() != 2) step.doUnexpected();
  std::string const& text = step.value(2).get_ref<std::string const&>();
  // Any field other than hostname is taken as the domain name.
  if (step.at[1] == "hostname") netStatus_->hostnameIs(text);
  else netStatus_->domainNameIs(text);
}

// Nobody is told of entity MIB changes; its readers look when they need it.
void StateDatabase::doEntityMib(Step const& step) {
  // The depth of the path tells what changed: 2 a whole fixedSystem or chassis, 3 the fixed
  // system's revision, 4 a slot, 5 a slot's card, 6 that card's revision. For example
  // "hardware/entmib", "chassis", "cardSlot", "3", "card", "softwareRev" has six tokens and ends
  // in softwareRevIs() on the card in slot 3.
  auto const& at = step.at;
  bool const removed = step.kind == Kind::removed;
  if (at.size() == 2 && at[1] == "fixedSystem") {
    entMib_->fixedSystemIs(removed ? nullptr : newCard("fixedSystem", step.value(2)));
  } else if (at.size() == 3 && at[1] == "fixedSystem") {
    mutableOf(entMib_->fixedSystem())->softwareRevIs(step.value(3).get<std::string>());
  } else if (at.size() == 2 && at[1] == "chassis") {
    entMib_->chassisIs(removed ? nullptr : newChassis(step.value(2)));
  } else if (at.size() == 4 && removed) {
    // A chassis cannot lose a slot: the one without it replaces it.
    entMib_->chassisIs(newChassis(step.after.at(step.pointer(2))));
  } else if (at.size() == 4) {
    mutableOf(entMib_->chassis())->cardSlotIs(newCardSlot(at[3], step.value(4)));
  } else if (at.size() >= 5) {
    auto* slot = mutableOf(entMib_->chassis()->cardSlot(EntityMib::ParentIndex(std::stoul(at[3]))));
    if (at.size() == 6) mutableOf(slot->card())->softwareRevIs(step.value(6).get<std::string>());
    else slot->cardIs(removed ? nullptr : newCard("card", step.value(5)));
  } else {
    step.doUnexpected();
  }
}

void StateDatabase::doSlotId(Step const& step) { Fru::slotIdIs(step.value(1).get<U32>()); }

void StateDatabase::doIpStatus(Step const& step) {
  if (step.at.size() != 3) step.doUnexpected();
  if (step.kind == Kind::removed) {
    ipStatus_->ipIntfStatusDel(step.intf());
    return;
  }
  // Added and changed addresses take the same way: a new status is built from the whole value.
  ipStatus_->ipIntfStatusIs(new Ip::IpIntfStatus(step.intf(), ipOf(step.value(3))));
}

// An interface status cannot change its device: a changed one is replaced.
template <class Dir>
void StateDatabase::doDevices(Dir& dir, Step const& step) {
  if (step.at.size() < 3) step.doUnexpected();
  if (step.at.size() == 3 && step.kind == Kind::removed) {
    dir.intfStatusDel(step.intf());
    return;
  }
  // Read from the new state, not through value(): when only a field inside the entry changes, the
  // entry itself is still there. pointer(3) climbs from a path such as entity, collection,
  // interface, "deviceName" back to the whole entry.
  std::string const& device = step.after.at(step.pointer(3))["deviceName"].get_ref<std::string const&>();
  dir.intfStatusIs(new Interface::IntfStatus(step.intf(), device));
}

void StateDatabase::doPhy(Step const& step) {
  IntfId const id = step.intf();
  if (step.at.size() == 3) {
    if (step.kind == Kind::removed) {
      phyDir_->intfStatusDel(id);
    } else {
      Json const& v = step.value(3);
      // Every field is filled in before the status joins the directory, so it is complete when the
      // directory's readers first meet it.
      Orba::Ptr<Interface::EthPhyIntfStatus> s(new Interface::EthPhyIntfStatus(id));
      s->addrIs(macOf(v["addr"]));
      s->linkStatusIs(v["linkStatus"].get<S32>());
      s->forwardingModelIs(v["forwardingModel"].get<S32>());
      phyDir_->intfStatusIs(s);
    }
    // Port-channels hold the member's status object itself, so they must be given the new one, or
    // lose the old one after a removal.
    doRefreshMembers(id);
    return;
  }
  // A single field is changed on the existing object, which port-channels already share, so their
  // members need no refresh.
  Orba::Ptr<Interface::EthPhyIntfStatus> const s = phyDir_->intfStatus(id);
  std::string const& field = step.at.at(3);
  Json const& v = step.value(4);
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
    Json const& v = step.value(3);
    Orba::Ptr<Interface::EthLagIntfStatus> s(new Interface::EthLagIntfStatus(id));
    s->forwardingModelIs(v["forwardingModel"].get<S32>());
    // Members are looked up in phyDir_. One whose Ethernet status comes later is pointed at it by
    // doRefreshMembers() when doPhy() adds it.
    for (Json const& m : v["member"]) s->memberIs(IntfId(m.get<std::string>()), phy(IntfId(m.get<std::string>())));
    lagDir_->intfStatusIs(s);
    return;
  }
  Orba::Ptr<Interface::EthLagIntfStatus> const s = lagDir_->intfStatus(id);
  if (step.at.at(3) == "forwardingModel") {
    s->forwardingModelIs(step.value(4).get<S32>());
    return;
  }
  // Only the difference between the two lists reaches the setters: going from [Et1, Et2] to [Et2,
  // Et3] deletes Et1, adds Et3 and leaves Et2 untouched.
  Json const& before = step.valueBefore(4);
  Json const& after = step.value(4);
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
  // Both collections have the same path shape; any name but "lagNames" is treated as the plain
  // interface names.
  bool const lag = step.at[1] == "lagNames";
  if (step.kind == Kind::removed) {
    lag ? cdpConfig_->lagNamesDel(id) : cdpConfig_->intfNamesDel(id);
    return;
  }
  // False keeps the entry and passes on the value, unlike a removal, which deletes the entry
  // above.
  bool const on = step.value(3).get<bool>();
  lag ? cdpConfig_->lagNamesIs(id, on) : cdpConfig_->intfNamesIs(id, on);
}

void StateDatabase::doRefreshMembers(IntfId intfId) {
  for (auto it = lagDir_->intfStatusIteratorConst(); it; ++it) {
    // The memberHas() test keeps a port-channel from gaining a member that it does not list.
    if ((*it)->memberHas(intfId)) (*it)->memberIs(intfId, phy(intfId));
  }
}

Orba::Ptr<Interface::EthIntfStatus const> StateDatabase::phy(IntfId intfId) const {
  return phyDir_->intfStatus(intfId);
}

}  // namespace host
