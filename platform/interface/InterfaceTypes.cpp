// Descriptions of the interface status entities, directories and managers.
#include "interface/EthDevPamCollection.h"
#include "interface/EthDevPamManager.h"
#include "interface/IntfStatusManager.h"
#include "interface/PamDesiredIntfDir.h"
#include "interface/StatusDirs.h"
#include "orba/Description.h"

namespace Interface {

namespace {
// One template serves the directories because they inherit the same accessors from `StatusDir`;
// `&Dir::intfStatus` therefore has the type of a pointer to a member of that base.
template <class Dir>
Orba::TypeDescription statusDir() {
  return Orba::Describe<Dir>().collection("intfStatus", &Dir::intfStatusIteratorConst, &Dir::intfStatus);
}
}  // namespace

// Both attributes are const fields set by the constructor. A changed device name thus needs a new
// `IntfStatus` entered in the directory in place of the old one.
Orba::TypeDescription IntfStatus::fwkDescription() {
  return Orba::Describe<IntfStatus>().input("intfId", &IntfStatus::intfId).input("deviceName", &IntfStatus::deviceName);
}
Orba::TypeDescription AllIntfStatusDir::fwkDescription() { return statusDir<AllIntfStatusDir>(); }
Orba::TypeDescription AllIntfStatusLocalDir::fwkDescription() { return statusDir<AllIntfStatusLocalDir>(); }
Orba::TypeDescription DeviceIntfStatusDir::fwkDescription() { return statusDir<DeviceIntfStatusDir>(); }
Orba::TypeDescription AllEthPhyIntfStatusDir::fwkDescription() { return statusDir<AllEthPhyIntfStatusDir>(); }
Orba::TypeDescription EthLagIntfStatusDir::fwkDescription() { return statusDir<EthLagIntfStatusDir>(); }

// `intfId` is fixed at construction, while the other two have setters that notify.
Orba::TypeDescription EthIntfStatus::fwkDescription() {
  return Orba::Describe<EthIntfStatus>()
      .input("intfId", &EthIntfStatus::intfId)
      .value("forwardingModel", &EthIntfStatus::forwardingModel)
      .value("addr", &EthIntfStatus::addr);
}
// Names only what this class adds; the id, address and forwarding model are described by
// `EthIntfStatus`, the parent given in `fwkTypeStatic`.
Orba::TypeDescription EthPhyIntfStatus::fwkDescription() {
  return Orba::Describe<EthPhyIntfStatus>().value("linkStatus", &EthPhyIntfStatus::linkStatus);
}
// The keys come from the iterator. A null from `member` for such a key means a member without a
// status, not a missing one.
Orba::TypeDescription EthLagIntfStatus::fwkDescription() {
  return Orba::Describe<EthLagIntfStatus>().collection("member", &EthLagIntfStatus::memberIteratorConst,
                                                       &EthLagIntfStatus::member);
}

// `intfDesired` reads false both for an absent interface and for one entered with false; only the
// iterator shows the second. `writes` may rise while the collection stays the same, since it also
// counts calls that change nothing.
Orba::TypeDescription PamDesiredIntfDir::fwkDescription() {
  return Orba::Describe<PamDesiredIntfDir>()
      .collection("intfDesired", &PamDesiredIntfDir::intfDesiredIteratorConst, &PamDesiredIntfDir::intfDesired)
      .value("writes", &PamDesiredIntfDir::writes);
}

Orba::TypeDescription EthDevPamCollection::fwkDescription() {
  return Orba::Describe<EthDevPamCollection>().collection("intfPam", &EthDevPamCollection::intfPamIteratorConst,
                                                          &EthDevPamCollection::intfPam);
}

Orba::TypeDescription EthDevPamManager::fwkDescription() {
  return Orba::Describe<EthDevPamManager>()
      .input("desiredIntfDir", &EthDevPamManager::desiredIntfDir)
      .input("pamCollection", &EthDevPamManager::pamCollection)
      .input("deviceIntfStatusDir", &EthDevPamManager::deviceIntfStatusDir)
      .value("sockPrio", &EthDevPamManager::sockPrio)
      .value("opening", &EthDevPamManager::opening)
      .value("openFailures", &EthDevPamManager::openFailures);
}

// The two status directories are read back from the reactor slots that watch them, the other
// inputs from plain fields. Only `activityConfig` has a setter; the rest are fixed once the
// manager is constructed.
Orba::TypeDescription IntfStatusManager::fwkDescription() {
  return Orba::Describe<IntfStatusManager>()
      .input("activityConfig", &IntfStatusManager::activityConfig)
      .input("allIntfStatusDir", &IntfStatusManager::allIntfStatusDir)
      .input("allIntfStatusLocalDir", &IntfStatusManager::allIntfStatusLocalDir)
      .input("kernelIntfStatusDir", &IntfStatusManager::kernelIntfStatusDir)
      .input("neighborDirByIntfName", &IntfStatusManager::neighborDirByIntfName)
      .input("arpNeighborSharedData", &IntfStatusManager::arpNeighborSharedData);
}

namespace {
// Nothing in this file reads the array. Its initializers matter: they call `fwkTypeStatic()`, so
// these five types are built during static initialization instead of at first use. Their order is
// free, since a derived type builds its parent itself.
[[maybe_unused]] Orba::Type const* const registered[] = {
    &EthIntfStatus::fwkTypeStatic(), &EthPhyIntfStatus::fwkTypeStatic(), &EthLagIntfStatus::fwkTypeStatic(),
    &PamDesiredIntfDir::fwkTypeStatic(), &EthDevPamCollection::fwkTypeStatic()};
}  // namespace

}  // namespace Interface
