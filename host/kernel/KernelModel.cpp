#include "host/kernel/KernelModel.h"

#include <linux/if.h>
#include <linux/rtnetlink.h>

#include <algorithm>

namespace host {

namespace {

bool isGlobal(AddrMessage const& a) { return a.scope == RT_SCOPE_UNIVERSE; }

}  // namespace

bool KernelLink::linkUp() const { return (flags & IFF_UP) != 0 && (flags & IFF_LOWER_UP) != 0; }

void KernelModel::doApply(NetlinkMessage const& message, KernelDirty& dirty) {
  std::visit(
      [&](auto const& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, LinkMessage>) doApplyLink(m, dirty);
        else if constexpr (std::is_same_v<M, AddrMessage>) doApplyAddr(m, dirty);
        else doApplyRoute(m, dirty);
      },
      message);
}

void KernelModel::doMarkLink(KernelLink const& l, KernelDirty& dirty) const {
  dirty.names.insert(l.name);
  // A member's state shows in its port-channel's feedback, and membership in its entity.
  if (KernelLink const* master = link(l.master)) dirty.names.insert(master->name);
}

void KernelModel::doApplyLink(LinkMessage const& m, KernelDirty& dirty) {
  auto it = links_.find(m.index);
  if (m.deleted) {
    if (it != links_.end()) doRemoveLink(it, dirty);
    return;
  }
  bool const fresh = it == links_.end();
  if (fresh) it = links_.emplace(m.index, KernelLink{.index = m.index}).first;
  KernelLink& l = it->second;
  bool const renamed = l.name != m.name;
  if (!fresh) doMarkLink(l, dirty);
  if (renamed) {
    if (!fresh) byName_.erase(l.name);
    // A name another index still holds is one whose delete message has not come yet.
    auto const other = byName_.find(m.name);
    if (other != byName_.end() && other->second != m.index) {
      auto const stale = links_.find(other->second);
      if (stale != links_.end()) doRemoveLink(stale, dirty);
    }
    l.name = m.name;
    byName_[l.name] = l.index;
    // A device made through rtnetlink names its kind and is never hardware: not asked, since a
    // probe (a sysfs lookup) costs more than the rest of a link's start-up.
    l.hasDevice = probe_ && m.kind.empty() ? probe_(l.name) : false;
  }
  if (l.master != m.master) {
    if (l.master != 0) {
      auto const ms = members_.find(l.master);
      if (ms != members_.end() && ms->second.erase(l.index) && ms->second.empty()) members_.erase(ms);
    }
    if (m.master != 0) members_[m.master].insert(l.index);
  }
  // A master's kind and type decide whether it is a chosen bond, which its members' entities follow.
  bool const remastered = !fresh && (l.kind != m.kind || l.type != m.type);
  l.type = m.type;
  // The kernel drops the routes through a link set down without a message.
  if ((l.flags & IFF_UP) != 0 && (m.flags & IFF_UP) == 0) doDropRoutes(l.index, dirty);
  l.flags = m.flags;
  // A link message without an address leaves the one known (the kernel always sends it).
  if (m.addr) l.addr = *m.addr;
  if (m.permAddr) l.permAddr = m.permAddr;
  l.kind = m.kind;
  l.master = m.master;
  doMarkLink(l, dirty);
  if (fresh || renamed || remastered) {
    for (int member : members(l.index)) dirty.names.insert(links_.at(member).name);
  }
  if (fresh || renamed) dirty.management = true;
}

void KernelModel::doRemoveLink(std::map<int, KernelLink>::iterator it, KernelDirty& dirty) {
  KernelLink const& l = it->second;
  doMarkLink(l, dirty);
  // The kernel releases them next; until then they stand alone, and a master made again under
  // this index takes them only when they say so.
  for (int member : members(l.index)) {
    KernelLink& m = links_.at(member);
    dirty.names.insert(m.name);
    m.master = 0;
  }
  members_.erase(l.index);
  if (l.master != 0) {
    auto const ms = members_.find(l.master);
    if (ms != members_.end() && ms->second.erase(l.index) && ms->second.empty()) members_.erase(ms);
  }
  auto const named = byName_.find(l.name);
  if (named != byName_.end() && named->second == l.index) byName_.erase(named);
  addrs_.erase(l.index);
  withGlobalAddr_.erase(l.index);
  doDropRoutes(l.index, dirty);
  dirty.management = true;
  links_.erase(it);
}

void KernelModel::doDropRoutes(int index, KernelDirty& dirty) {
  if (std::erase_if(defaultRoutes_, [index](auto const& route) { return route.second == index; }) > 0) dirty.management = true;
}

void KernelModel::doApplyAddr(AddrMessage const& m, KernelDirty& dirty) {
  std::vector<AddrMessage>& list = addrs_[m.index];
  auto const same = std::find_if(list.begin(), list.end(), [&](AddrMessage const& a) { return a.addr == m.addr; });
  if (m.deleted) {
    if (same != list.end()) list.erase(same);
  } else if (same != list.end()) {
    *same = m;
  } else {
    list.push_back(m);
  }
  if (std::any_of(list.begin(), list.end(), isGlobal)) withGlobalAddr_.insert(m.index);
  else withGlobalAddr_.erase(m.index);
  if (list.empty()) addrs_.erase(m.index);
  dirty.management = true;
}

void KernelModel::doApplyRoute(RouteMessage const& m, KernelDirty& dirty) {
  if (m.deleted) defaultRoutes_.erase({m.priority, m.oif});
  else defaultRoutes_.insert({m.priority, m.oif});
  dirty.management = true;
}

void KernelModel::doMarkAll(KernelDirty& dirty) const {
  for (auto const& [index, l] : links_) dirty.names.insert(l.name);
  dirty.management = true;
}

KernelLink const* KernelModel::link(int index) const {
  if (index == 0) return nullptr;
  auto const it = links_.find(index);
  return it == links_.end() ? nullptr : &it->second;
}

KernelLink const* KernelModel::link(std::string const& name) const {
  auto const it = byName_.find(name);
  return it == byName_.end() ? nullptr : link(it->second);
}

std::set<int> const& KernelModel::members(int index) const {
  static std::set<int> const none;
  auto const it = members_.find(index);
  return it == members_.end() ? none : it->second;
}

std::uint32_t KernelModel::addrOf(int index) const {
  auto const it = addrs_.find(index);
  if (it == addrs_.end()) return 0;
  auto const global = std::find_if(it->second.begin(), it->second.end(), isGlobal);
  return global != it->second.end() ? global->addr : it->second.front().addr;
}

int KernelModel::managementIndex() const {
  for (auto const& [metric, oif] : defaultRoutes_) {
    if (link(oif)) return oif;
  }
  return withGlobalAddr_.empty() ? 0 : *withGlobalAddr_.begin();
}

}  // namespace host
