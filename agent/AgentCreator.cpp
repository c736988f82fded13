/*
 * Builds and tears down the parts of one agent: three local directories, two managers and a CdpSm.
 * The constructor stores its inputs and runs handleInitialized, which fills the slots in
 * dependency order. Each slot has an Is method that returns the held object when its arguments
 * match and otherwise builds one through the matching new method, plus a Del method that empties
 * it. Directories are tied to the creator as parent; the managers and the CdpSm are controlled by
 * their notification switch instead.
 */
#include "agent/AgentCreator.h"

#include "trace/CdpTrace.h"
#include "cdp/CdpSm.h"

namespace Cdp::Agent {
namespace {

// A classic BPF return instruction with constant 0: the constant is the number of bytes to keep,
// so each frame is dropped. The array has static storage because acceptNothingFilter below points
// at it.
Strand::SockFilter const acceptNothingInstruction[] = {{0x0006, 0, 0, 0}};

// What the packet-access manager is given beyond the filter: its own sent frames are not
// looped back to the sockets, which receive nothing anyway.
constexpr int ignoreOutgoing = 1;

/// Create-or-return of a child directory named `name` held in `slot`.
template <class Dir, class New>
Orba::Ptr<Dir> childIs(Orba::Ptr<Dir>& slot, Orba::Name const& name, New&& create) {
  // The name alone decides: a second call with "cdpdisd" hands back the first directory untouched,
  // while another name replaces it.
  if (slot && slot->name() == name) return slot;
  // The old directory leaves the parent before its successor is created, because create links the
  // new one under the same attribute. The slot still holds the old one until the assignment below.
  if (slot) slot->parentIs(nullptr);
  Orba::ValidPtr<Dir> child = create(name);
  slot = child;
  return slot;
}

/// Creation step of a child directory: named, and linked to `parent` through `attr`.
template <class Dir>
Orba::Ptr<Dir> newChild(Orba::Name name, Orba::Entity* parent, Orba::AttributeId attr) {
  Orba::ValidPtr<Dir> d(new Dir(std::move(name)));
  // The attribute id goes first, so the child already knows which attribute it fills when parentIs
  // runs.
  d->parentAttrIdIs(attr);
  d->parentIs(parent);
  return d;
}

/// Removal of the child directory held in `slot`; `what` names the accessor in the trace.
template <class Dir>
Orba::Ptr<Dir> childDel(Orba::Ptr<Dir>& slot, char const* what) {
  CDP_TRACE(9, what, "AgentCreator::" << what);
  // The slot is emptied before the child is detached, so anything that runs inside parentIs finds
  // it empty. The local pointer keeps the child alive for the caller; an empty slot gives null.
  Orba::Ptr<Dir> child = std::exchange(slot, nullptr);
  if (child) child->parentIs(nullptr);
  return child;
}

// Counterpart of childDel for objects without a parent link: switching their notifications off
// takes the place of detaching. A second call finds null and returns it.
template <class M>
Orba::Ptr<M> managerDel(Orba::Ptr<M>& slot) {
  Orba::Ptr<M> m = std::exchange(slot, nullptr);
  if (m) m->hasNotificationActiveIs(false);
  return m;
}

// Turns notifications on and passes the same pointer through, so it can wrap a return value. Both
// managers pass here twice, once in their new method and once after being stored, and the second
// pass sets the same value.
template <class M>
Orba::Ptr<M> switchedOn(Orba::ValidPtr<M> m) {
  m->hasNotificationActiveIs(true);
  return m;
}

}  // namespace

// The length 1 must match the number of instructions in the array. The extern declaration in the
// header gives this object external linkage, which a const at namespace scope would otherwise
// lack.
Strand::SockFprog const acceptNothingFilter = {1, acceptNothingInstruction};

ORBA_TYPE_DEF(AgentCreator, "AgentCreator", Orba::Entity)

AgentCreator::AgentCreator(Orba::Name name, Orba::Ptr<Interface::AllIntfStatusDir const> const& allIntfStatusDir,
                           Orba::Ptr<Interface::AllIntfStatusLocalDir const> const& allIntfStatusLocalDir,
                           Orba::Ptr<Interface::AllEthPhyIntfStatusDir> const& ethPhyIntfStatusDir,
                           Orba::Ptr<Interface::EthLagIntfStatusDir> const& ethLagIntfStatusDir,
                           Orba::Ptr<Cdp::CdpConfig> const& cdpConfig,
                           Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                           Orba::Ptr<System::NetStatus const> const& netStatus,
                           Orba::Ptr<Ip::Status const> const& ipStatus,
                           Orba::Ptr<EntityMib::Status const> const& entMib)
    : Entity(std::move(name)),
      allIntfStatusDir_(allIntfStatusDir),
      allIntfStatusLocalDir_(allIntfStatusLocalDir),
      ethPhyIntfStatusDir_(ethPhyIntfStatusDir),
      ethLagIntfStatusDir_(ethLagIntfStatusDir),
      cdpConfig_(cdpConfig),
      bridgingConfig_(bridgingConfig),
      netStatus_(netStatus),
      ipStatus_(ipStatus),
      entMib_(entMib) {
  // Runs last because it reads the stored members, not the constructor's parameters; once the
  // constructor returns, the agent is built and switched on.
  handleInitialized();
}

// Each Del result is discarded, so this object's reference ends with that statement and the member
// destructors later find these six slots null. Directories go first, then the two managers, then
// the CdpSm.
AgentCreator::~AgentCreator() {
  deviceIntfStatusDirDel();
  pamDesiredIntfDirDel();
  ethDevPamCollectionDel();
  intfStatusManagerDel();
  ethDevPamManagerDel();
  cdpSmDel();
  // The inputs go in reverse declaration order with the members.
}

// The three directories must exist before the CdpSm and the managers take them as arguments, since
// a slot read too early would pass null. Running this again with unchanged members keeps the six
// objects, because names and pointers match.
void AgentCreator::handleInitialized() {
  CDP_TRACE(8, "handleInitialized", "AgentCreator::handleInitialized");
  deviceIntfStatusDirIs("cdpdisd");
  pamDesiredIntfDirIs("cdppdid");
  ethDevPamCollectionIs("cdpedpc");
  // The CdpSm and the EthDevPamManager receive the same pamDesiredIntfDir_ and
  // ethDevPamCollection_, so these two directories are where they meet. The CdpSm is in place
  // before that manager is built.
  cdpSmIs(ethDevPamCollection_, ethPhyIntfStatusDir_, cdpConfig_, pamDesiredIntfDir_, bridgingConfig_, netStatus_,
          ipStatus_, ethLagIntfStatusDir_, entMib_);
  // The nulls are the activity config, the neighbor directory and the shared ARP data.
  // deviceIntfStatusDir_ goes in as the kernel status directory and is the same object the next
  // manager gets.
  intfStatusManagerIs(nullptr, allIntfStatusDir_, allIntfStatusLocalDir_, deviceIntfStatusDir_, nullptr, nullptr);
  ethDevPamManagerIs(pamDesiredIntfDir_, ethDevPamCollection_, deviceIntfStatusDir_);
  // The filter and the outgoing flag are set on the manager object, and ethDevPamManagerIs does
  // not set them, so code that replaces the manager has to apply both again.
  ethDevPamManager_->filterProgramIs(acceptNothingFilter);
  ethDevPamManager_->ignoreOutgoingIs(ignoreOutgoing);
}

// ---- child directories: create-or-return, creation step and removal of each

Orba::Ptr<Interface::DeviceIntfStatusDir> AgentCreator::deviceIntfStatusDirIs(Orba::Name n) {
  return childIs(deviceIntfStatusDir_, n, [this](Orba::Name const& m) { return newDeviceIntfStatusDir(m); });
}
Orba::Ptr<Interface::PamDesiredIntfDir> AgentCreator::pamDesiredIntfDirIs(Orba::Name n) {
  return childIs(pamDesiredIntfDir_, n, [this](Orba::Name const& m) { return newPamDesiredIntfDir(m); });
}
Orba::Ptr<Interface::EthDevPamCollection> AgentCreator::ethDevPamCollectionIs(Orba::Name n) {
  return childIs(ethDevPamCollection_, n, [this](Orba::Name const& m) { return newEthDevPamCollection(m); });
}

Orba::Ptr<Interface::DeviceIntfStatusDir> AgentCreator::newDeviceIntfStatusDir(Orba::Name n) {
  return newChild<Interface::DeviceIntfStatusDir>(std::move(n), this, deviceIntfStatusDirAttrId);
}
Orba::Ptr<Interface::PamDesiredIntfDir> AgentCreator::newPamDesiredIntfDir(Orba::Name n) {
  return newChild<Interface::PamDesiredIntfDir>(std::move(n), this, pamDesiredIntfDirAttrId);
}
Orba::Ptr<Interface::EthDevPamCollection> AgentCreator::newEthDevPamCollection(Orba::Name n) {
  return newChild<Interface::EthDevPamCollection>(std::move(n), this, ethDevPamCollectionAttrId);
}

Orba::Ptr<Interface::DeviceIntfStatusDir> AgentCreator::deviceIntfStatusDirDel() {
  return childDel(deviceIntfStatusDir_, "deviceIntfStatusDirDel");
}
Orba::Ptr<Interface::PamDesiredIntfDir> AgentCreator::pamDesiredIntfDirDel() {
  return childDel(pamDesiredIntfDir_, "pamDesiredIntfDirDel");
}
Orba::Ptr<Interface::EthDevPamCollection> AgentCreator::ethDevPamCollectionDel() {
  return childDel(ethDevPamCollection_, "ethDevPamCollectionDel");
}

// ---- managers and the CdpSm

Orba::Ptr<Interface::IntfStatusManager> AgentCreator::intfStatusManagerIs(
    Orba::Ptr<Orba::ActivityManagerConfig> const& activityConfig,
    Orba::Ptr<Interface::AllIntfStatusDir const> const& allIntfStatusDir,
    Orba::Ptr<Interface::AllIntfStatusLocalDir const> const& allIntfStatusLocalDir,
    Orba::Ptr<Interface::DeviceIntfStatusDir> const& kernelIntfStatusDir,
    Orba::Ptr<Arp::NeighborDir> const& neighborDirByIntfName,
    Orba::Ptr<KernelNetworkInfo::ArpNeighborSharedData> const& arpNeighborSharedData) {
  if (auto& m = intfStatusManager_) {
    // The activity config is updated in place and left out of the comparison, so a different
    // config alone never causes a rebuild. It is applied even when another input differs and this
    // manager is about to be replaced.
    m->activityConfigIs(activityConfig);
    if (m->allIntfStatusDir() == allIntfStatusDir && m->allIntfStatusLocalDir() == allIntfStatusLocalDir &&
        m->kernelIntfStatusDir() == kernelIntfStatusDir && m->neighborDirByIntfName() == neighborDirByIntfName &&
        m->arpNeighborSharedData() == arpNeighborSharedData) {
      return m;
    }
  }
  Orba::ValidPtr<Interface::IntfStatusManager> m = newIntfStatusManager(
      activityConfig, allIntfStatusDir, allIntfStatusLocalDir, kernelIntfStatusDir, neighborDirByIntfName,
      arpNeighborSharedData);
  intfStatusManager_ = m;
  return switchedOn(m);
}

Orba::Ptr<Interface::IntfStatusManager> AgentCreator::newIntfStatusManager(
    Orba::Ptr<Orba::ActivityManagerConfig> const& activityConfig,
    Orba::Ptr<Interface::AllIntfStatusDir const> const& allIntfStatusDir,
    Orba::Ptr<Interface::AllIntfStatusLocalDir const> const& allIntfStatusLocalDir,
    Orba::Ptr<Interface::DeviceIntfStatusDir> const& kernelIntfStatusDir,
    Orba::Ptr<Arp::NeighborDir> const& neighborDirByIntfName,
    Orba::Ptr<KernelNetworkInfo::ArpNeighborSharedData> const& arpNeighborSharedData) {
  return switchedOn(Orba::ValidPtr<Interface::IntfStatusManager>(
      new Interface::IntfStatusManager(activityConfig, allIntfStatusDir, allIntfStatusLocalDir, kernelIntfStatusDir,
                                       neighborDirByIntfName, arpNeighborSharedData)));
}

Orba::Ptr<Interface::IntfStatusManager> AgentCreator::intfStatusManagerDel() {
  CDP_TRACE(9, "intfStatusManagerDel", "AgentCreator::intfStatusManagerDel");
  return managerDel(intfStatusManager_);
}

Orba::Ptr<Interface::EthDevPamManager> AgentCreator::ethDevPamManagerIs(
    Orba::Ptr<Interface::PamDesiredIntfDir const> const& desiredIntfDir,
    Orba::Ptr<Interface::EthDevPamCollection> const& pamCollection,
    Orba::Ptr<Interface::DeviceIntfStatusDir const> const& deviceIntfStatusDir) {
  if (auto& m = ethDevPamManager_) {
    if (m->desiredIntfDir() == desiredIntfDir && m->pamCollection() == pamCollection &&
        m->deviceIntfStatusDir() == deviceIntfStatusDir) {
      return m;
    }
  }
  Orba::ValidPtr<Interface::EthDevPamManager> m = newEthDevPamManager(desiredIntfDir, pamCollection, deviceIntfStatusDir);
  ethDevPamManager_ = m;
  return switchedOn(m);
}

Orba::Ptr<Interface::EthDevPamManager> AgentCreator::newEthDevPamManager(
    Orba::Ptr<Interface::PamDesiredIntfDir const> const& desiredIntfDir,
    Orba::Ptr<Interface::EthDevPamCollection> const& pamCollection,
    Orba::Ptr<Interface::DeviceIntfStatusDir const> const& deviceIntfStatusDir) {
  // The default socket priority, 0, is in range; the manager checks it all the same.
  Orba::ValidPtr<Interface::EthDevPamManager> m(
      new Interface::EthDevPamManager(desiredIntfDir, pamCollection, deviceIntfStatusDir));
  // The manager's own setup finishes before its notifications are turned on in the next line.
  m->handleInitialized();
  return switchedOn(m);
}

Orba::Ptr<Interface::EthDevPamManager> AgentCreator::ethDevPamManagerDel() {
  CDP_TRACE(9, "ethDevPamManagerDel", "AgentCreator::ethDevPamManagerDel");
  return managerDel(ethDevPamManager_);
}

Orba::Ptr<CdpSm> AgentCreator::cdpSmIs(Orba::Ptr<Interface::EthDevPamCollection> const& pamCollection,
                                       Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> const& ethPhyIntfStatusDir,
                                       Orba::Ptr<Cdp::CdpConfig const> const& cdpConfig,
                                       Orba::Ptr<Interface::PamDesiredIntfDir> const& pamDesiredIntfDir,
                                       Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                                       Orba::Ptr<System::NetStatus const> const& netStatus,
                                       Orba::Ptr<Ip::Status const> const& ipStatus,
                                       Orba::Ptr<Interface::EthLagIntfStatusDir const> const& ethLagIntfStatusDir,
                                       Orba::Ptr<EntityMib::Status const> const& entMib) {
  // One differing input out of nine is enough for a rebuild, and the old CdpSm stays in the slot
  // until the new one is made.
  if (auto& s = cdpSm_) {
    if (s->pamCollection() == pamCollection && s->ethPhyIntfStatusDir() == ethPhyIntfStatusDir &&
        s->cdpConfig() == cdpConfig && s->pamDesiredIntfDir() == pamDesiredIntfDir &&
        s->bridgingConfig() == bridgingConfig && s->netStatus() == netStatus && s->ipStatus() == ipStatus &&
        s->ethLagIntfStatusDir() == ethLagIntfStatusDir && s->entMib() == entMib) {
      return s;
    }
  }
  Orba::ValidPtr<CdpSm> s = newCdpSm(pamCollection, ethPhyIntfStatusDir, cdpConfig, pamDesiredIntfDir,
                                     bridgingConfig, netStatus, ipStatus, ethLagIntfStatusDir, entMib);
  cdpSm_ = s;
  // This is where the creator switches a CdpSm on: newCdpSm leaves that step to its caller, unlike
  // the creation methods of the two managers.
  return switchedOn(s);
}

Orba::Ptr<CdpSm> AgentCreator::newCdpSm(Orba::Ptr<Interface::EthDevPamCollection> const& pamCollection,
                                        Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> const& ethPhyIntfStatusDir,
                                        Orba::Ptr<Cdp::CdpConfig const> const& cdpConfig,
                                        Orba::Ptr<Interface::PamDesiredIntfDir> const& pamDesiredIntfDir,
                                        Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                                        Orba::Ptr<System::NetStatus const> const& netStatus,
                                        Orba::Ptr<Ip::Status const> const& ipStatus,
                                        Orba::Ptr<Interface::EthLagIntfStatusDir const> const& ethLagIntfStatusDir,
                                        Orba::Ptr<EntityMib::Status const> const& entMib) {
  return cdpSmFactory(pamCollection, ethPhyIntfStatusDir, cdpConfig, pamDesiredIntfDir, bridgingConfig, netStatus,
                      ipStatus, ethLagIntfStatusDir, entMib);
}

Orba::Ptr<CdpSm> AgentCreator::cdpSmDel() {
  CDP_TRACE(9, "cdpSmDel", "AgentCreator::cdpSmDel");
  return managerDel(cdpSm_);
}

// Ids are consecutive, so the offset from the first one is the table index: allIntfStatusDirAttrId
// gives 0, entMibAttrId gives 8, handleInitializedAttrId gives 16, the last of 17 names. The table
// must keep the order of the enum, or ids get wrong names.
Orba::String8 AgentCreator::attributeString(Orba::AttributeId id) const {
  static char const* const names[] = {
      "allIntfStatusDir", "allIntfStatusLocalDir", "ethPhyIntfStatusDir", "ethLagIntfStatusDir", "cdpConfig",
      "bridgingConfig", "netStatus", "ipStatus", "entMib", "deviceIntfStatusDir", "pamDesiredIntfDir",
      "ethDevPamCollection", "intfStatusManager", "ethDevPamManager", "cdpSm", "initialized", "handleInitialized"};
  // Signed, so that a base class id comes out negative, for example -1 for Entity::lastAttrId, and
  // is left to Entity, as are offsets of 17 and more.
  int const i = id - allIntfStatusDirAttrId;
  if (i >= 0 && i < static_cast<int>(std::size(names))) return names[i];
  return Entity::attributeString(id);
}

}  // namespace Cdp::Agent
