#pragma once
// Keeps the device status directory: which kernel device carries each interface.
#include "config/Config.h"
#include "interface/StatusDirs.h"
#include "orba/ActivityManagerConfig.h"
#include "orba/ReactorSlot.h"

namespace Interface {

/// Copies every interface of "interface/status/all" into the device status directory, with
/// the device named in "interface/status/local" when that names one. Without an activity
/// configuration it uses the process's; without ARP inputs it keeps no neighbour state.
class IntfStatusManager : public Orba::PtrInterface {
 public:
  IntfStatusManager(Orba::Ptr<Orba::ActivityManagerConfig> const& activityConfig,
                    Orba::Ptr<AllIntfStatusDir const> const& allIntfStatusDir,
                    Orba::Ptr<AllIntfStatusLocalDir const> const& allIntfStatusLocalDir,
                    Orba::Ptr<DeviceIntfStatusDir> const& kernelIntfStatusDir,
                    Orba::Ptr<Arp::NeighborDir> const& neighborDirByIntfName,
                    Orba::Ptr<KernelNetworkInfo::ArpNeighborSharedData> const& arpNeighborSharedData);

  Orba::Ptr<Orba::ActivityManagerConfig> const& activityConfig() const noexcept { return activityConfig_; }
  void activityConfigIs(Orba::Ptr<Orba::ActivityManagerConfig> const& c) { activityConfig_ = c; }
  Orba::Ptr<AllIntfStatusDir const> allIntfStatusDir() const { return all_.notifier(); }
  Orba::Ptr<AllIntfStatusLocalDir const> allIntfStatusLocalDir() const { return local_.notifier(); }
  Orba::Ptr<DeviceIntfStatusDir> const& kernelIntfStatusDir() const noexcept { return kernel_; }
  Orba::Ptr<Arp::NeighborDir> const& neighborDirByIntfName() const noexcept { return neighborDir_; }
  Orba::Ptr<KernelNetworkInfo::ArpNeighborSharedData> const& arpNeighborSharedData() const noexcept {
    return arpSharedData_;
  }

  void hasNotificationActiveIs(bool active) override;
  void isBeingDestroyedIs(bool v) override;
  /// Brings the device entry of `intfId` in line with both inputs.
  void handleIntfStatus(Strand::IntfId intfId);

  ORBA_TYPE_DECL

 private:
  template <class Dir>
  class DirReactor : public Orba::OwnedReactor<typename Dir::NotifieeConst, IntfStatusManager> {
   public:
    using Orba::OwnedReactor<typename Dir::NotifieeConst, IntfStatusManager>::OwnedReactor;
    void onIntfStatus(Strand::IntfId id) override { if (this->owner_) this->owner_->handleIntfStatus(id); }
    void onIntfStatus() override { if (this->owner_) this->owner_->handleAll(); }
  };
  ~IntfStatusManager() override { reactors_.doTeardown(); }
  void handleAll();

  Orba::Ptr<Orba::ActivityManagerConfig> activityConfig_;
  Orba::ReactorSet reactors_;
  Orba::ReactorSlot<DirReactor<AllIntfStatusDir>, IntfStatusManager> all_{reactors_, this};
  Orba::ReactorSlot<DirReactor<AllIntfStatusLocalDir>, IntfStatusManager> local_{reactors_, this};
  Orba::Ptr<DeviceIntfStatusDir> const kernel_;
  Orba::Ptr<Arp::NeighborDir> const neighborDir_;
  Orba::Ptr<KernelNetworkInfo::ArpNeighborSharedData> const arpSharedData_;
};

}  // namespace Interface
