#pragma once
// The state database: entities by path, mounted by agents in mount groups.
#include <map>
#include <vector>

#include "orba/Entity.h"

namespace Cairn {

enum MountStatus { mountSuccess_ = 0, mountFailure_ = 1 };

/// One mount request: a path, the type expected there and the mode ("r": read-only).
struct Mount {
  Mount(Orba::String8 p, Orba::String8 t, Orba::String8 m)
      : path(std::move(p)), type(std::move(t)), mode(std::move(m)) {}
  Orba::String8 path;
  Orba::String8 type;
  Orba::String8 mode;
};

class EntityManager;

/// Whoever mounts: told once its group has completed.
class Mounter {
 public:
  virtual void doMountsComplete(MountStatus status, Orba::Ptr<EntityManager> const& em) = 0;

 protected:
  ~Mounter() = default;
};

/// The mounts of one mounter, completed together once closed.
class MountGroup : public Orba::PtrInterface {
 public:
  MountGroup(EntityManager* em, Mounter* mounter) : em_(em), mounter_(mounter) {}
  void doMount(Mount const& m);
  /// Ends the group. `sync` completes it before returning; otherwise the entity manager
  /// completes it at its next `doCompleteMounts()`. `reason` and `timeout` are recorded.
  void doClose(bool sync, Orba::String8 const& reason, double timeout);

  std::vector<Mount> const& mounts() const noexcept { return mounts_; }
  bool closed() const noexcept { return closed_; }
  int closes() const noexcept { return closes_; }
  Mounter* mounter() const noexcept { return mounter_; }

 private:
  friend class EntityManager;
  EntityManager* const em_;
  Mounter* const mounter_;
  std::vector<Mount> mounts_;
  bool closed_ = false;
  bool completed_ = false;
  int closes_ = 0;
};

/// Entities by path. A path mounted without an entity completes all the same, and its
/// lookup gives empty; a read-write mount ("w" in the mode) of an absent path fails.
class EntityManager : public Orba::PtrInterface {
 public:
  EntityManager() = default;

  Orba::Ptr<Orba::Entity> getEntity(Orba::String8 const& path) const;
  void entityIs(Orba::String8 const& path, Orba::Ptr<Orba::Entity> const& e);
  Orba::Ptr<Orba::Entity> entityDel(Orba::String8 const& path);
  std::map<Orba::String8, Orba::Ptr<Orba::Entity>> const& entities() const noexcept { return entities_; }

  Orba::Ptr<MountGroup> getMountGroup(Mounter* mounter);
  std::vector<Orba::Ptr<MountGroup>> const& mountGroups() const noexcept { return groups_; }
  /// Completes every closed group not yet completed, telling each mounter.
  std::size_t doCompleteMounts();

 private:
  friend class MountGroup;
  void doComplete(MountGroup& g);
  std::map<Orba::String8, Orba::Ptr<Orba::Entity>> entities_;
  std::vector<Orba::Ptr<MountGroup>> groups_;
};

}  // namespace Cairn

namespace Cell {
/// The cell-local form of `path` for `cell`: "cell/<cell>/<path>".
Orba::String8 path(Orba::String8 const& path, int cell);
}  // namespace Cell
