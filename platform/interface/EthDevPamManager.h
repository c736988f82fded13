#pragma once
// Opens packet access for the desired interfaces and publishes it in the collection.
#include <set>

#include "interface/EthDevPamCollection.h"
#include "interface/PamDesiredIntfDir.h"
#include "interface/StatusDirs.h"
#include "orba/Collection.h"
#include "orba/ReactorSlot.h"
#include "base/SmallPool.h"

namespace Interface {

/// An interface is served while it is desired and has a device status (with a kernel device,
/// unless the backend needs none). Its packet access enters the collection once opened and
/// leaves it, before being closed, once the interface is no longer served. A failed open is
/// traced and tried again at the interface's next change.
class EthDevPamManager : public Orba::PtrInterface, private Strand::PamBackend::Listener {
 public:
  EthDevPamManager(Orba::Ptr<PamDesiredIntfDir const> const& desiredIntfDir,
                   Orba::Ptr<EthDevPamCollection> const& pamCollection,
                   Orba::Ptr<DeviceIntfStatusDir const> const& deviceIntfStatusDir, int sockPrio = 0);

  Orba::Ptr<PamDesiredIntfDir const> desiredIntfDir() const;
  Orba::Ptr<EthDevPamCollection> const& pamCollection() const noexcept { return collection_; }
  Orba::Ptr<DeviceIntfStatusDir const> deviceIntfStatusDir() const;
  int sockPrio() const noexcept { return settings_.sockPrio; }

  /// Starts serving: watches both directories and opens what is desired already.
  void handleInitialized();
  /// The receive filter for every packet access, open already or opened later.
  void filterProgramIs(Strand::SockFprog const& program);
  Strand::PamSettings const& settings() const noexcept { return settings_; }
  /// Packet access does not see the frames it sends itself (1 = on).
  void ignoreOutgoingIs(int on);
  /// Re-evaluates one interface.
  void handleIntf(Strand::IntfId intfId);

  std::size_t opening() const noexcept { return opening_.size(); }
  U64 openFailures() const noexcept { return openFailures_; }

  void hasNotificationActiveIs(bool active) override;
  void isBeingDestroyedIs(bool v) override;
  ORBA_TYPE_DECL

  class DesiredReactor;
  class DeviceReactor;

 private:
  ~EthDevPamManager() override;
  bool isServed(Strand::IntfId id, Orba::String8* device) const;
  void doClose(Strand::IntfId id);
  void doApplySettings();
  void pamOpened(Orba::Ptr<Strand::EthDevPam> const& pam) override;
  void pamOpenFailed(Strand::IntfId intfId, Orba::String8 const& reason) override;

  Orba::ReactorSet reactors_;
  Orba::ReactorSlot<DesiredReactor, EthDevPamManager> desired_{reactors_, this};
  Orba::ReactorSlot<DeviceReactor, EthDevPamManager> devices_{reactors_, this};
  Orba::Ptr<EthDevPamCollection> const collection_;
  Strand::PamSettings settings_;
  bool initialized_ = false;
  Orba::Collection<Strand::IntfId, Orba::Ptr<Strand::EthDevPam>> open_;
  std::set<Strand::IntfId, std::less<>, Orba::SmallAllocator<Strand::IntfId>> opening_;
  U64 openFailures_ = 0;
};

}  // namespace Interface
