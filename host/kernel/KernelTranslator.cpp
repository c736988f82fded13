#include "host/kernel/KernelTranslator.h"

#include <algorithm>

#include "config/StatePaths.h"
#include "host/json/JsonPatch.h"
#include "host/kernel/InterfaceName.h"
#include "host/schema/StateSchema.h"
#include "interface/EthIntfStatus.h"
#include "base/EthAddr.h"
#include "base/IpAddr.h"

namespace host {

namespace {

constexpr char const* phyPath = StatePaths::ethPhyIntfStatus.path;
constexpr char const* lagPath = StatePaths::ethLagIntfStatus.path;
constexpr char const* allPath = StatePaths::allIntfStatus.path;
constexpr char const* localPath = StatePaths::localIntfStatus.path;
constexpr char const* cdpPath = StatePaths::cdpConfig.path;
constexpr char managementName[] = "Management1";

Json::object_t& membersOf(Json& object) { return object.get_ref<Json::object_t&>(); }

Json phyJson(MacBytes const& addr, int linkStatus, int forwardingModel) {
  Json out = Json::object();
  auto& m = membersOf(out);
  m.appendNew("addr", macText(addr));
  m.appendNew("linkStatus", linkStatus);
  m.appendNew("forwardingModel", forwardingModel);
  return out;
}

Json deviceJson(std::string const& name) {
  Json out = Json::object();
  membersOf(out).appendNew("deviceName", name);
  return out;
}

Json membersJson(std::vector<std::string> const& names) {
  Json out = Json::array();
  auto& a = out.get_ref<Json::array_t&>();
  a.reserve(names.size());
  for (std::string const& name : names) a.emplace_back(name);
  return out;
}

}  // namespace

/// One merge patch as it is written: each keyed map is looked up once per patch, not once per
/// entry, and an entry is appended without a search, since a name comes once per patch. Every
/// entry is whole and canonical, so that the state database takes it without checking it again.
class KernelTranslator::Patch {
 public:
  enum Map : int { phy, lag, all, local, intfNames, lagNames, count };

  /// At most `names` entries per map: each is sized once.
  explicit Patch(std::size_t names) : names_(names) {}
  void doPut(Map which, std::string const& name, Json&& value) { map(which).appendNew(name, std::move(value)); }
  Json& json() { return json_; }

 private:
  struct Target {
    char const* path;
    char const* field;
  };
  static constexpr Target targets[count] = {{phyPath, schema::intfStatus}, {lagPath, schema::intfStatus},
                                            {allPath, schema::intfStatus}, {localPath, schema::intfStatus},
                                            {cdpPath, schema::intfNames},  {cdpPath, schema::lagNames}};

  /// Made on first use, so that the patch names only what changes. An object's members are a
  /// heap object of their own: a pointer to them stays good while the patch grows around them.
  Json::object_t& map(Map which) {
    if (!maps_[which]) {
      Target const& t = targets[which];
      maps_[which] = &membersOf(json_[t.path][t.field] = Json::object());
      maps_[which]->reserve(names_);
    }
    return *maps_[which];
  }

  std::size_t const names_;
  Json json_ = Json::object();
  Json::object_t* maps_[count] = {};
};

std::string macText(MacBytes const& mac) {
  return Strand::EthAddr(mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]).stringValue();
}

KernelLink const* KernelTranslator::managementLink() const {
  if (!management_.empty()) return model_.link(management_);
  return model_.link(model_.managementIndex());
}

KernelTranslator::Entries KernelTranslator::desired(std::string const& name) const {
  Entries e;
  KernelLink const* l = model_.link(name);
  if (!l || !announceableName(name)) return e;
  e.index = l->index;
  bool const chosen = chooser_.chosen(*l);
  if (l->isLag()) {
    if (!chosen) return e;
    std::vector<std::string>& names = e.lag.emplace().members;
    for (int index : model_.members(l->index)) {
      if (announceableName(model_.link(index)->name)) names.push_back(model_.link(index)->name);
    }
    std::sort(names.begin(), names.end());
    e.device = true;
    e.lagName = true;
    return e;
  }
  KernelLink const* master = model_.link(l->master);
  bool const inLag = master && master->isLag();
  bool const inChosenLag = inLag && chooser_.chosen(*master);
  if (!chosen && !inChosenLag) return e;
  // A member sends from its own burned-in address: the shared one would move the switch's
  // table entry for the port-channel onto whichever member sent last.
  e.phy = Phy{.addr = inLag && l->permAddr ? *l->permAddr : l->addr,
              .linkStatus = l->linkUp() ? Interface::linkUp : Interface::linkDown,
              .forwardingModel = inLag ? Interface::forwardingModelDataLink : Interface::forwardingModelBridged};
  e.device = true;
  e.intf = chosen;
  return e;
}

void KernelTranslator::doDiff(std::string const& name, Entries const& before, Entries const& after, Patch& patch) {
  // Whole entries: the state database compares them field by field.
  if (before.phy != after.phy) {
    patch.doPut(Patch::phy, name,
                after.phy ? phyJson(after.phy->addr, after.phy->linkStatus, after.phy->forwardingModel) : Json(nullptr));
  }
  if (before.lag != after.lag) {
    Json lag = nullptr;
    if (after.lag) {
      // The forwarding model of a port-channel is always bridged.
      lag = Json::object();
      membersOf(lag).appendNew("forwardingModel", Interface::forwardingModelBridged);
      membersOf(lag).appendNew("member", membersJson(after.lag->members));
    }
    patch.doPut(Patch::lag, name, std::move(lag));
  }
  if (before.device != after.device) {
    patch.doPut(Patch::all, name, after.device ? deviceJson(name) : Json(nullptr));
    patch.doPut(Patch::local, name, after.device ? deviceJson(name) : Json(nullptr));
  }
  if (before.intf != after.intf) patch.doPut(Patch::intfNames, name, after.intf ? Json(true) : Json(nullptr));
  if (before.lagName != after.lagName) patch.doPut(Patch::lagNames, name, after.lagName ? Json(true) : Json(nullptr));
}

void KernelTranslator::doMarkPublished(KernelDirty& dirty) const {
  for (auto const& [name, entries] : published_) dirty.names.insert(name);
  dirty.management = true;
}

std::vector<Json> KernelTranslator::patchesFor(KernelDirty const& dirty) {
  static Entries const none;
  Patch removals(0);
  Patch patch(dirty.names.size());
  for (std::string const& name : dirty.names) {
    Entries after = desired(name);
    auto const it = published_.lower_bound(name);
    bool const known = it != published_.end() && it->first == name;
    Entries const* before = known ? &it->second : &none;
    if (!before->empty() && !after.empty() && before->index != after.index) {
      doDiff(name, *before, none, removals);
      before = &none;
    }
    doDiff(name, *before, after, patch);
    if (after.empty()) {
      if (known) published_.erase(it);
    } else if (known) {
      it->second = std::move(after);
    } else {
      published_.emplace_hint(it, name, std::move(after));
    }
  }
  if (dirty.management) {
    KernelLink const* l = managementLink();
    std::uint32_t const addr = l ? model_.addrOf(l->index) : 0;
    if (addr != publishedAddr_) {
      patch.json()["ip/status"]["ipIntfStatus"][managementName] =
          addr == 0 ? Json(nullptr) : Json(Strand::IpAddr::fromNetwork(addr).stringValue());
      publishedAddr_ = addr;
    }
  }
  std::vector<Json> out;
  if (!removals.json().empty()) out.push_back(std::move(removals.json()));
  if (!patch.json().empty()) out.push_back(std::move(patch.json()));
  return out;
}

}  // namespace host
