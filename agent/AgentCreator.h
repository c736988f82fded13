/*
 * Declares the owner of the agent's working parts, with the same calls for each slot: an Is method
 * returns the held object or builds a replacement, a new method builds one without storing it, and
 * a Del method empties the slot and returns what it held. Constructing the object is enough to
 * build everything; the accessors then give access to the parts. The inputs have no setters, so a
 * changed input means a new AgentCreator.
 */
#pragma once
// Turns the nine mounted inputs into a running agent: local directories, CdpSm, managers.
#include "config/Config.h"
#include "config/EntityMib.h"
#include "interface/EthDevPamCollection.h"
#include "interface/EthDevPamManager.h"
#include "interface/IntfStatusManager.h"
#include "interface/PamDesiredIntfDir.h"
#include "interface/StatusDirs.h"

namespace Cdp::Agent {

// A forward declaration is enough here because only pointers to CdpSm appear; AgentCreator.cpp,
// which calls into it, includes cdp/CdpSm.h.
class CdpSm;

/// The one-instruction receive filter that accepts no frame.
extern Strand::SockFprog const acceptNothingFilter;

// Holds nine inputs fixed for its lifetime and six objects it makes itself. A slot of the second
// group is null before its first Is call and after its Del call.
class AgentCreator : public Orba::Entity {
 public:
  /// Stores the inputs and builds everything at once (`handleInitialized`).
  AgentCreator(Orba::Name name, Orba::Ptr<Interface::AllIntfStatusDir const> const& allIntfStatusDir,
               Orba::Ptr<Interface::AllIntfStatusLocalDir const> const& allIntfStatusLocalDir,
               Orba::Ptr<Interface::AllEthPhyIntfStatusDir> const& ethPhyIntfStatusDir,
               Orba::Ptr<Interface::EthLagIntfStatusDir> const& ethLagIntfStatusDir,
               Orba::Ptr<Cdp::CdpConfig> const& cdpConfig, Orba::Ptr<Bridging::Config const> const& bridgingConfig,
               Orba::Ptr<System::NetStatus const> const& netStatus, Orba::Ptr<Ip::Status const> const& ipStatus,
               Orba::Ptr<EntityMib::Status const> const& entMib);

  // Constant after construction
  Orba::Ptr<Interface::AllIntfStatusDir const> const& allIntfStatusDir() const noexcept { return allIntfStatusDir_; }
  Orba::Ptr<Interface::AllIntfStatusLocalDir const> const& allIntfStatusLocalDir() const noexcept {
    return allIntfStatusLocalDir_;
  }
  // This input, ethLagIntfStatusDir and cdpConfig are held as writable pointers, the other six as
  // pointers to const; cdpSmIs takes all three as const.
  Orba::Ptr<Interface::AllEthPhyIntfStatusDir> const& ethPhyIntfStatusDir() const noexcept { return ethPhyIntfStatusDir_; }
  Orba::Ptr<Interface::EthLagIntfStatusDir> const& ethLagIntfStatusDir() const noexcept { return ethLagIntfStatusDir_; }
  Orba::Ptr<Cdp::CdpConfig> const& cdpConfig() const noexcept { return cdpConfig_; }
  Orba::Ptr<Bridging::Config const> const& bridgingConfig() const noexcept { return bridgingConfig_; }
  Orba::Ptr<System::NetStatus const> const& netStatus() const noexcept { return netStatus_; }
  Orba::Ptr<Ip::Status const> const& ipStatus() const noexcept { return ipStatus_; }
  Orba::Ptr<EntityMib::Status const> const& entMib() const noexcept { return entMib_; }

  // This and the five accessors below return a reference to the slot itself, so the value seen
  // through it changes with the next Is or Del call. Copy the pointer to keep hold of the object.
  Orba::Ptr<Interface::DeviceIntfStatusDir> const& deviceIntfStatusDir() const noexcept { return deviceIntfStatusDir_; }
  Orba::Ptr<Interface::PamDesiredIntfDir> const& pamDesiredIntfDir() const noexcept { return pamDesiredIntfDir_; }
  Orba::Ptr<Interface::EthDevPamCollection> const& ethDevPamCollection() const noexcept { return ethDevPamCollection_; }
  Orba::Ptr<Interface::IntfStatusManager> const& intfStatusManager() const noexcept { return intfStatusManager_; }
  Orba::Ptr<Interface::EthDevPamManager> const& ethDevPamManager() const noexcept { return ethDevPamManager_; }
  Orba::Ptr<CdpSm> const& cdpSm() const noexcept { return cdpSm_; }
  bool initialized() const noexcept { return initialized_; }
  void initializedIs(bool v) noexcept { initialized_ = v; }

  Orba::Ptr<Interface::DeviceIntfStatusDir> deviceIntfStatusDirIs(Orba::Name name);
  // Links the new directory to this creator but does not put it in the slot; deviceIntfStatusDirIs
  // does that.
  Orba::Ptr<Interface::DeviceIntfStatusDir> newDeviceIntfStatusDir(Orba::Name name);
  Orba::Ptr<Interface::DeviceIntfStatusDir> deviceIntfStatusDirDel();
  Orba::Ptr<Interface::PamDesiredIntfDir> pamDesiredIntfDirIs(Orba::Name name);
  Orba::Ptr<Interface::PamDesiredIntfDir> newPamDesiredIntfDir(Orba::Name name);
  Orba::Ptr<Interface::PamDesiredIntfDir> pamDesiredIntfDirDel();
  Orba::Ptr<Interface::EthDevPamCollection> ethDevPamCollectionIs(Orba::Name name);
  Orba::Ptr<Interface::EthDevPamCollection> newEthDevPamCollection(Orba::Name name);
  Orba::Ptr<Interface::EthDevPamCollection> ethDevPamCollectionDel();

  Orba::Ptr<Interface::IntfStatusManager> intfStatusManagerIs(
      Orba::Ptr<Orba::ActivityManagerConfig> const& activityConfig,
      Orba::Ptr<Interface::AllIntfStatusDir const> const& allIntfStatusDir,
      Orba::Ptr<Interface::AllIntfStatusLocalDir const> const& allIntfStatusLocalDir,
      Orba::Ptr<Interface::DeviceIntfStatusDir> const& kernelIntfStatusDir,
      Orba::Ptr<Arp::NeighborDir> const& neighborDirByIntfName,
      Orba::Ptr<KernelNetworkInfo::ArpNeighborSharedData> const& arpNeighborSharedData);
  // The returned manager already has its notifications on, although the slot does not hold it yet.
  Orba::Ptr<Interface::IntfStatusManager> newIntfStatusManager(
      Orba::Ptr<Orba::ActivityManagerConfig> const& activityConfig,
      Orba::Ptr<Interface::AllIntfStatusDir const> const& allIntfStatusDir,
      Orba::Ptr<Interface::AllIntfStatusLocalDir const> const& allIntfStatusLocalDir,
      Orba::Ptr<Interface::DeviceIntfStatusDir> const& kernelIntfStatusDir,
      Orba::Ptr<Arp::NeighborDir> const& neighborDirByIntfName,
      Orba::Ptr<KernelNetworkInfo::ArpNeighborSharedData> const& arpNeighborSharedData);
  Orba::Ptr<Interface::IntfStatusManager> intfStatusManagerDel();

  Orba::Ptr<Interface::EthDevPamManager> ethDevPamManagerIs(
      Orba::Ptr<Interface::PamDesiredIntfDir const> const& desiredIntfDir,
      Orba::Ptr<Interface::EthDevPamCollection> const& pamCollection,
      Orba::Ptr<Interface::DeviceIntfStatusDir const> const& deviceIntfStatusDir);
  Orba::Ptr<Interface::EthDevPamManager> newEthDevPamManager(
      Orba::Ptr<Interface::PamDesiredIntfDir const> const& desiredIntfDir,
      Orba::Ptr<Interface::EthDevPamCollection> const& pamCollection,
      Orba::Ptr<Interface::DeviceIntfStatusDir const> const& deviceIntfStatusDir);
  Orba::Ptr<Interface::EthDevPamManager> ethDevPamManagerDel();

  // The nine arguments do not follow the order of the constructor or of the members, so check each
  // position against this signature when changing a call.
  Orba::Ptr<CdpSm> cdpSmIs(Orba::Ptr<Interface::EthDevPamCollection> const& pamCollection,
                           Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> const& ethPhyIntfStatusDir,
                           Orba::Ptr<Cdp::CdpConfig const> const& cdpConfig,
                           Orba::Ptr<Interface::PamDesiredIntfDir> const& pamDesiredIntfDir,
                           Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                           Orba::Ptr<System::NetStatus const> const& netStatus,
                           Orba::Ptr<Ip::Status const> const& ipStatus,
                           Orba::Ptr<Interface::EthLagIntfStatusDir const> const& ethLagIntfStatusDir,
                           Orba::Ptr<EntityMib::Status const> const& entMib);
  Orba::Ptr<CdpSm> newCdpSm(Orba::Ptr<Interface::EthDevPamCollection> const& pamCollection,
                            Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> const& ethPhyIntfStatusDir,
                            Orba::Ptr<Cdp::CdpConfig const> const& cdpConfig,
                            Orba::Ptr<Interface::PamDesiredIntfDir> const& pamDesiredIntfDir,
                            Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                            Orba::Ptr<System::NetStatus const> const& netStatus,
                            Orba::Ptr<Ip::Status const> const& ipStatus,
                            Orba::Ptr<Interface::EthLagIntfStatusDir const> const& ethLagIntfStatusDir,
                            Orba::Ptr<EntityMib::Status const> const& entMib);
  Orba::Ptr<CdpSm> cdpSmDel();

  // The constructor calls this, and fwkDescription also registers it as a handler, so a further
  // run has to be expected; the Is methods then return what they hold.
  void handleInitialized();

  void isNondestructingIs(bool v) override { Entity::isNondestructingIs(v); }
  ORBA_TYPE_DECL
  Orba::String8 attributeString(Orba::AttributeId id) const override;

  // Attribute ids, in declaration order.
  enum : Orba::AttributeId {
    // Starts right after the base class's ids, so the two ranges do not overlap. A new id needs a
    // name at the same position in attributeString's table, which is indexed by the distance from
    // this first id.
    allIntfStatusDirAttrId = Entity::lastAttrId + 1,
    allIntfStatusLocalDirAttrId,
    ethPhyIntfStatusDirAttrId,
    ethLagIntfStatusDirAttrId,
    cdpConfigAttrId,
    bridgingConfigAttrId,
    netStatusAttrId,
    ipStatusAttrId,
    entMibAttrId,
    // The three directory ids from here on are also passed to newChild as the parent attribute;
    // the manager and CdpSm ids serve no such link.
    deviceIntfStatusDirAttrId,
    pamDesiredIntfDirAttrId,
    ethDevPamCollectionAttrId,
    intfStatusManagerAttrId,
    ethDevPamManagerAttrId,
    cdpSmAttrId,
    initializedAttrId,
    handleInitializedAttrId,
  };

 private:
  // Private, so outside code can neither delete the object nor put it on the stack; it lives
  // through the Orba pointers that hold it. The definition is in the source file, where CdpSm is a
  // complete type.
  ~AgentCreator() override;

  // The inputs are declared first, so they are destroyed after the slots below, whose objects are
  // built from them.
  Orba::Ptr<Interface::AllIntfStatusDir const> allIntfStatusDir_;
  Orba::Ptr<Interface::AllIntfStatusLocalDir const> allIntfStatusLocalDir_;
  Orba::Ptr<Interface::AllEthPhyIntfStatusDir> ethPhyIntfStatusDir_;
  Orba::Ptr<Interface::EthLagIntfStatusDir> ethLagIntfStatusDir_;
  Orba::Ptr<Cdp::CdpConfig> cdpConfig_;
  Orba::Ptr<Bridging::Config const> bridgingConfig_;
  Orba::Ptr<System::NetStatus const> netStatus_;
  Orba::Ptr<Ip::Status const> ipStatus_;
  Orba::Ptr<EntityMib::Status const> entMib_;
  Orba::Ptr<Interface::DeviceIntfStatusDir> deviceIntfStatusDir_;
  Orba::Ptr<Interface::PamDesiredIntfDir> pamDesiredIntfDir_;
  // Shared by the CdpSm and the EthDevPamManager, like pamDesiredIntfDir_. Replacing either
  // directory leaves those two with the old one until their Is methods are called with the new
  // pointer.
  Orba::Ptr<Interface::EthDevPamCollection> ethDevPamCollection_;
  // This, the next manager and the CdpSm get no parent link to the creator; the slot is the
  // reference that their Del methods give up.
  Orba::Ptr<Interface::IntfStatusManager> intfStatusManager_;
  Orba::Ptr<Interface::EthDevPamManager> ethDevPamManager_;
  Orba::Ptr<CdpSm> cdpSm_;
  bool initialized_ = false;
};

}  // namespace Cdp::Agent
