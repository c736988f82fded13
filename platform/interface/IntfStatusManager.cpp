/*
 * Derives the kernel device directory from two watched directories: the global one decides which
 * interfaces exist, the local one may override the device name. A change of one key leads to
 * `handleIntfStatus`, a whole-collection notification to `handleAll`. Both work from the current
 * inputs, not from the change, so repeated calls do no harm.
 */
#include "interface/IntfStatusManager.h"

#include <vector>

namespace Interface {

ORBA_TYPE_DEF(IntfStatusManager, "Interface::IntfStatusManager", Orba::PtrInterface)

IntfStatusManager::IntfStatusManager(
    Orba::Ptr<Orba::ActivityManagerConfig> const& activityConfig,
    Orba::Ptr<AllIntfStatusDir const> const& allIntfStatusDir,
    Orba::Ptr<AllIntfStatusLocalDir const> const& allIntfStatusLocalDir,
    Orba::Ptr<DeviceIntfStatusDir> const& kernelIntfStatusDir,
    Orba::Ptr<Arp::NeighborDir> const& neighborDirByIntfName,
    Orba::Ptr<KernelNetworkInfo::ArpNeighborSharedData> const& arpNeighborSharedData)
    : activityConfig_(activityConfig),
      kernel_(kernelIntfStatusDir),
      neighborDir_(neighborDirByIntfName),
      arpSharedData_(arpNeighborSharedData) {
  all_.notifierIs(allIntfStatusDir, false);
  local_.notifierIs(allIntfStatusLocalDir, false);
  // Runs after both slots are set, so that names from the local directory count in this first
  // pass.
  handleAll();
}

void IntfStatusManager::hasNotificationActiveIs(bool active) { reactors_.hasNotificationActiveIs(*this, active); }

void IntfStatusManager::isBeingDestroyedIs(bool v) { reactors_.isBeingDestroyedIs(*this, v); }

void IntfStatusManager::handleIntfStatus(Strand::IntfId intfId) {
  if (!kernel_) return;
  Orba::Ptr<IntfStatus> global = all_.notifier() ? all_.notifier()->intfStatus(intfId) : nullptr;
  // Absence from the global directory removes the entry even when the local one still lists the
  // interface.
  if (!global) {
    kernel_->intfStatusDel(intfId);
    return;
  }
  Orba::Ptr<IntfStatus> local = local_.notifier() ? local_.notifier()->intfStatus(intfId) : nullptr;
  // An empty local name does not override: local "" with global "et1" gives "et1". The reference
  // points into `local` or `global`, which keep the entity alive until the end.
  Orba::String8 const& device =
      local && !local->deviceName().empty() ? local->deviceName() : global->deviceName();
  Orba::Ptr<IntfStatus> current = kernel_->intfStatus(intfId);
  // The directory compares pointers, so without this test each new `IntfStatus` would count as a
  // change and notify.
  if (current && current->deviceName() == device) return;
  kernel_->intfStatusIs(Orba::Ptr<IntfStatus>(new IntfStatus(intfId, device)));
}

void IntfStatusManager::handleAll() {
  if (!kernel_) return;
  // Ids are gathered first because handling them changes `kernel_`. Its own ids are included so
  // that entries gone from the global directory get removed; an id found in both is merely checked
  // twice.
  std::vector<Strand::IntfId> ids;
  for (auto it = kernel_->intfStatusIteratorConst(); it; ++it) ids.push_back(it.key());
  if (all_.notifier()) {
    for (auto it = all_.notifier()->intfStatusIteratorConst(); it; ++it) ids.push_back(it.key());
  }
  for (Strand::IntfId id : ids) handleIntfStatus(id);
}

}  // namespace Interface
