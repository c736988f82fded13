#include "host/kernel/KernelTranslator.h"

#include <algorithm>

#include "host/kernel/InterfaceName.h"
#include "interface/EthIntfStatus.h"
#include "strand/EthAddr.h"
#include "strand/IpAddr.h"

namespace host {

namespace {

constexpr char phyPath[] = "interface/status/eth/phy/all";
constexpr char lagPath[] = "interface/status/eth/lag";
constexpr char allPath[] = "interface/status/all";
constexpr char localPath[] = "interface/status/local";
constexpr char cdpPath[] = "l2discovery/cdp/config";
constexpr char managementName[] = "Management1";

std::string macText(MacBytes const& mac) {
  return Strand::EthAddr(mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]).stringValue();
}

/// `after` as a patch over `before`: only the members that differ, null for those gone.
Json fieldPatch(Json const& before, Json const& after) {
  Json out = Json::object();
  for (auto const& [key, value] : after.items()) {
    if (!before.contains(key) || before[key] != value) out[key] = value;
  }
  for (auto const& [key, value] : before.items()) {
    if (!after.contains(key)) out[key] = nullptr;
  }
  return out;
}

void doPatchEntry(Json& patch, char const* path, char const* dir, std::string const& name,
                  std::optional<Json> const& before, std::optional<Json> const& after) {
  if (before == after) return;
  Json& at = patch[path][dir][name];
  if (!after) at = nullptr;
  else if (!before) at = *after;
  else at = fieldPatch(*before, *after);
}

}  // namespace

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
    e.lag = Json{{"forwardingModel", Interface::forwardingModelBridged}, {"member", std::move(members)}};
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
  e.phy = Json{{"addr", macText(addr)},
               {"linkStatus", l->linkUp() ? Interface::linkUp : Interface::linkDown},
               {"forwardingModel", inLag ? Interface::forwardingModelDataLink : Interface::forwardingModelBridged}};
  e.device = true;
  e.intf = chosen;
  return e;
}

void KernelTranslator::doDiff(std::string const& name, Entries const& before, Entries const& after, Json& patch) {
  doPatchEntry(patch, phyPath, "intfStatus", name, before.phy, after.phy);
  doPatchEntry(patch, lagPath, "intfStatus", name, before.lag, after.lag);
  if (before.device != after.device) {
    Json const device = after.device ? Json{{"deviceName", name}} : Json(nullptr);
    patch[allPath]["intfStatus"][name] = device;
    patch[localPath]["intfStatus"][name] = device;
  }
  if (before.intf != after.intf) patch[cdpPath]["intfNames"][name] = after.intf ? Json(true) : Json(nullptr);
  if (before.lagName != after.lagName) {
    patch[cdpPath]["lagNames"][name] = after.lagName ? Json(true) : Json(nullptr);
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
      patch["ip/status"]["ipIntfStatus"][managementName] =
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
