/*
 * Keeps entities in a map by path and completes mount groups against it. A mounter obtains a
 * group, adds its mounts and closes it; completion follows at once on a synchronous close,
 * otherwise at the next doCompleteMounts(). Both routes end in doComplete(), which gives the
 * mounter one status for the whole group.
 */
#include "cairn/Cairn.h"

namespace Cairn {

void MountGroup::doMount(Mount const& m) { mounts_.push_back(m); }

void MountGroup::doClose(bool sync, Orba::String8 const&, double) {
  ++closes_;
  closed_ = true;
  if (sync) em_->doComplete(*this);
}

Orba::Ptr<Orba::Entity> EntityManager::getEntity(Orba::String8 const& path) const {
  auto it = entities_.find(path);
  return it == entities_.end() ? nullptr : it->second;
}

void EntityManager::entityIs(Orba::String8 const& path, Orba::Ptr<Orba::Entity> const& e) {
  entities_[path] = e;
}

Orba::Ptr<Orba::Entity> EntityManager::entityDel(Orba::String8 const& path) {
  auto it = entities_.find(path);
  if (it == entities_.end()) return nullptr;
  Orba::Ptr<Orba::Entity> e = it->second;
  entities_.erase(it);
  return e;
}

Orba::Ptr<MountGroup> EntityManager::getMountGroup(Mounter* mounter) {
  Orba::Ptr<MountGroup> g(new MountGroup(this, mounter));
  groups_.push_back(g);
  return g;
}

std::size_t EntityManager::doCompleteMounts() {
  // Collected before any mounter is told, because a callback may ask for a new group and so grow
  // groups_ during the walk.
  std::vector<Orba::Ptr<MountGroup>> ready;
  for (auto& g : groups_) {
    if (g->closed_ && !g->completed_) ready.push_back(g);
  }
  for (auto& g : ready) doComplete(*g);
  return ready.size();
}

void EntityManager::doComplete(MountGroup& g) {
  if (g.completed_) return;
  // Set ahead of the callback, so closing the group again from there does not complete it twice.
  g.completed_ = true;
  MountStatus status = mountSuccess_;
  for (Mount const& m : g.mounts_) {
    // One failing mount fails the group: mode "rw" on an absent path does, mode "r" does not.
    if (m.mode.find('w') != Orba::String8::npos && !getEntity(m.path)) status = mountFailure_;
  }
  Orba::Ptr<EntityManager> self(this);
  g.mounter_->doMountsComplete(status, self);
}

}  // namespace Cairn

namespace Cell {
Orba::String8 path(Orba::String8 const& path, int cell) {
  return "cell/" + std::to_string(cell) + "/" + path;
}
}  // namespace Cell
