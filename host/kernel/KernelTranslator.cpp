#include "host/kernel/KernelTranslator.h"

#include <algorithm>

#include "config/StatePaths.h"
#include "host/json/JsonPatch.h"
#include "host/kernel/InterfaceName.h"
#include "host/schema/StateSchema.h"
#include "interface/EthIntfStatus.h"
#include "strand/EthAddr.h"
#include "strand/IpAddr.h"

namespace host {

namespace {

constexpr char const* phyPath = StatePaths::ethPhyIntfStatus.path;
constexpr char const* lagPath = StatePaths::ethLagIntfStatus.path;
constexpr char const* allPath = StatePaths::allIntfStatus.path;
constexpr char const* localPath = StatePaths::localIntfStatus.path;
constexpr char const* cdpPath = StatePaths::cdpConfig.path;
constexpr char managementName[] = "Management1";

schema::Shape const& shapeOf(char const* path) {
  return schema::entryOf(path, schema::intfStatus);
}

void doPatchEntry(Json& patch, char const* path, char const* dir, std::string const& name,
                  std::optional<Json> const& before, std::optional<Json> const& after) {
  if (before == after) return;
  Json& at = patch[path][dir][name];
  if (!after) at = nullptr;
  else if (!before) at = *after;
  else {
    Json changed = *after;
    at = mergePatchBetween(*before, changed);
  }
}

}  // namespace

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
    std::vector<std::string> names;
    for (int index : model_.members(l->index)) {
      if (announceableName(model_.link(index)->name)) names.push_back(model_.link(index)->name);
    }
    std::sort(names.begin(), names.end());
    Json members = Json::array();
    for (std::string& name : names) members.push_back(std::move(name));
    static schema::Shape const& lagShape = shapeOf(lagPath);
    e.lag = schema::entry(lagShape, Interface::forwardingModelBridged, std::move(members));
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
  MacBytes const& addr = inLag && l->permAddr ? *l->permAddr : l->addr;
  static schema::Shape const& phyShape = shapeOf(phyPath);
  e.phy = schema::entry(phyShape, macText(addr), l->linkUp() ? Interface::linkUp : Interface::linkDown,
                        inLag ? Interface::forwardingModelDataLink : Interface::forwardingModelBridged);
  e.device = true;
  e.intf = chosen;
  return e;
}

void KernelTranslator::doDiff(std::string const& name, Entries const& before, Entries const& after, Json& patch) {
  doPatchEntry(patch, phyPath, schema::intfStatus, name, before.phy, after.phy);
  doPatchEntry(patch, lagPath, schema::intfStatus, name, before.lag, after.lag);
  if (before.device != after.device) {
    static schema::Shape const& deviceShape = shapeOf(allPath);
    Json const device = after.device ? schema::entry(deviceShape, name) : Json(nullptr);
    patch[allPath][schema::intfStatus][name] = device;
    patch[localPath][schema::intfStatus][name] = device;
  }
  if (before.intf != after.intf) patch[cdpPath][schema::intfNames][name] = after.intf ? Json(true) : Json(nullptr);
  if (before.lagName != after.lagName) {
    patch[cdpPath][schema::lagNames][name] = after.lagName ? Json(true) : Json(nullptr);
  }
}

void KernelTranslator::doMarkPublished(KernelDirty& dirty) const {
  for (auto const& [name, entries] : published_) dirty.names.insert(name);
  dirty.management = true;
}

std::vector<Json> KernelTranslator::patchesFor(KernelDirty const& dirty) {
  Json removals = Json::object();
  Json patch = Json::object();
  for (std::string const& name : dirty.names) {
    Entries after = desired(name);
    auto const it = published_.find(name);
    Entries before = it == published_.end() ? Entries{} : it->second;
    if (!before.empty() && !after.empty() && before.index != after.index) {
      doDiff(name, before, Entries{}, removals);
      before = Entries{};
    }
    doDiff(name, before, after, patch);
    if (after.empty()) {
      if (it != published_.end()) published_.erase(it);
    } else {
      published_[name] = std::move(after);
    }
  }
  if (dirty.management) {
    KernelLink const* l = managementLink();
    std::uint32_t const addr = l ? model_.addrOf(l->index) : 0;
    if (addr != publishedAddr_) {
      patch[StatePaths::ipStatus.path][schema::ipIntfStatus][managementName] =
          addr == 0 ? Json(nullptr) : Json(Strand::IpAddr::fromNetwork(addr).stringValue());
      publishedAddr_ = addr;
    }
  }
  std::vector<Json> out;
  if (!removals.empty()) out.push_back(std::move(removals));
  if (!patch.empty()) out.push_back(std::move(patch));
  return out;
}

}  // namespace host
