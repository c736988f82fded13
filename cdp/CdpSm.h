#pragma once
// The agent's top-level state machine: inputs, identity and the three keyed collections.
#include "config/Config.h"
#include "config/EntityMib.h"
#include "interface/EthDevPamCollection.h"
#include "interface/PamDesiredIntfDir.h"
#include "interface/StatusDirs.h"
#include "orba/Clock.h"
#include "orba/Collection.h"
#include "orba/ReactorSlot.h"
#include "trackers/PortChannelAsks.h"

namespace Cdp::Agent {

class CdpPamSm;
class EthIntfStatusSm;
class EthLagIntfStatusSm;
class CdpSm;

using CdpPamSmCollection = Orba::Collection<Strand::IntfId, Orba::Ptr<CdpPamSm>>;
using EthIntfStatusSmCollection = Orba::Collection<Strand::IntfId, Orba::Ptr<EthIntfStatusSm>>;
using EthLagIntfStatusSmCollection = Orba::Collection<Strand::IntfId, Orba::Ptr<EthLagIntfStatusSm>>;
// The collections hand out const iterators only: members change through CdpSm's accessors.
// Walks in interface-id order. The plain forms come from a CdpSm that may change and can
// remove the member under them; the Const forms only read.
using CdpPamSmIterator = CdpPamSmCollection::Iterator;
using EthIntfStatusSmIterator = EthIntfStatusSmCollection::Iterator;
using EthLagIntfStatusSmIterator = EthLagIntfStatusSmCollection::Iterator;
using CdpPamSmIteratorConst = CdpPamSmCollection::IteratorConst;
using EthIntfStatusSmIteratorConst = EthIntfStatusSmCollection::IteratorConst;
using EthLagIntfStatusSmIteratorConst = EthLagIntfStatusSmCollection::IteratorConst;

/// Builds, initializes and switches on a `CdpSm`; never returns null. Any input may be null.
Orba::Ptr<CdpSm> cdpSmFactory(Orba::Ptr<Interface::EthDevPamCollection> const& pamCollection,
                              Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> const& ethPhyIntfStatusDir,
                              Orba::Ptr<Cdp::CdpConfig const> const& cdpConfig,
                              Orba::Ptr<Interface::PamDesiredIntfDir> const& pamDesiredIntfDir,
                              Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                              Orba::Ptr<System::NetStatus const> const& netStatus,
                              Orba::Ptr<Ip::Status const> const& ipStatus,
                              Orba::Ptr<Interface::EthLagIntfStatusDir const> const& ethLagIntfStatusDir,
                              Orba::Ptr<EntityMib::Status const> const& entMib);

/// Decides whether Ethernet interface `intfId` keeps a tracker (enabled and with a status).
void handleCdpConfigOrIntfStatus(Orba::Ptr<CdpSm> cdpSm, Strand::IntfId intfId);
/// The same for port-channel `intfId`.
void handleCdpConfigOrLagIntfStatus(Orba::Ptr<CdpSm> cdpSm, Strand::IntfId intfId);

class CdpSm : public Orba::PtrInterface {
 public:
  // ---- inputs: watched ones are the notifiers of their reactors
  Orba::Ptr<Interface::EthDevPamCollection> pamCollection() const;
  Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> ethPhyIntfStatusDir() const;
  Orba::Ptr<Cdp::CdpConfig const> cdpConfig() const;
  Orba::Ptr<Interface::PamDesiredIntfDir> const& pamDesiredIntfDir() const noexcept { return pamDesiredIntfDir_; }
  Orba::Ptr<Bridging::Config const> const& bridgingConfig() const noexcept { return bridgingConfig_; }
  Orba::Ptr<System::NetStatus const> netStatus() const;
  Orba::Ptr<Ip::Status const> ipStatus() const;
  Orba::Ptr<Interface::EthLagIntfStatusDir const> ethLagIntfStatusDir() const;
  Orba::Ptr<EntityMib::Status const> entMib() const;

  void pamCollectionIs(Orba::Ptr<Interface::EthDevPamCollection> const& v);
  Orba::Ptr<Interface::EthDevPamCollection> pamCollectionDel();
  void ethPhyIntfStatusDirIs(Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> const& v);
  Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> ethPhyIntfStatusDirDel();
  void cdpConfigIs(Orba::Ptr<Cdp::CdpConfig const> const& v);
  Orba::Ptr<Cdp::CdpConfig const> cdpConfigDel();
  void pamDesiredIntfDirIs(Orba::Ptr<Interface::PamDesiredIntfDir> const& v) { pamDesiredIntfDir_ = v; }
  Orba::Ptr<Interface::PamDesiredIntfDir> pamDesiredIntfDirDel() { return std::exchange(pamDesiredIntfDir_, nullptr); }
  void bridgingConfigIs(Orba::Ptr<Bridging::Config const> const& v) { bridgingConfig_ = v; }
  Orba::Ptr<Bridging::Config const> bridgingConfigDel() { return std::exchange(bridgingConfig_, nullptr); }
  void netStatusIs(Orba::Ptr<System::NetStatus const> const& v);
  Orba::Ptr<System::NetStatus const> netStatusDel();
  void ipStatusIs(Orba::Ptr<Ip::Status const> const& v);
  Orba::Ptr<Ip::Status const> ipStatusDel();
  void ethLagIntfStatusDirIs(Orba::Ptr<Interface::EthLagIntfStatusDir const> const& v);
  Orba::Ptr<Interface::EthLagIntfStatusDir const> ethLagIntfStatusDirDel();
  void entMibIs(Orba::Ptr<EntityMib::Status const> const& v);
  Orba::Ptr<EntityMib::Status const> entMibDel();

  // ---- state
  Orba::String8 const& softwareVersion() const noexcept { return softwareVersion_; }
  void softwareVersionIs(Orba::String8 const& v) { softwareVersion_ = v; }
  Orba::String8 const& hostName() const noexcept { return hostName_; }
  void hostNameIs(Orba::String8 const& v) { hostName_ = v; }
  bool initialized() const noexcept { return initialized_; }
  void initializedIs(bool v) noexcept { initialized_ = v; }

  // ---- transmitters, keyed by interface
  // Lifecycle (all in CdpSmPam.cpp): once initialized, an interface has a transmitter exactly
  // while it has Ethernet packet access and an Ethernet status, built on both, on the bridging
  // configuration and on the clock every transmitter shares. Packet access opening or closing
  // (`handlePam`) and the status coming, going or being replaced (`handleEthIntfStatus`) bring
  // it in line: a transmitter built on the current inputs stays untouched, any other is
  // replaced or removed. Initialization gives packet access opened before it its transmitters.
  Orba::Ptr<CdpPamSm> cdpPamSm(Strand::IntfId intfId) const;
  Orba::Ptr<CdpPamSm> cdpPamSmIs(Strand::IntfId intfId, Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                                 Orba::Ptr<Strand::EthDevPam> const& pam, Orba::Ptr<Orba::Clock const> const& txClock,
                                 Orba::Ptr<Interface::EthPhyIntfStatus const> const& ethPhyIntfStatus);
  Orba::Ptr<CdpPamSm> newCdpPamSm(Strand::IntfId intfId, Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                                  Orba::Ptr<Strand::EthDevPam> const& pam, Orba::Ptr<Orba::Clock const> const& txClock,
                                  Orba::Ptr<Interface::EthPhyIntfStatus const> const& ethPhyIntfStatus);
  Orba::Ptr<CdpPamSm> cdpPamSmDel(Strand::IntfId intfId);
  Orba::Ptr<CdpPamSm> cdpPamSmDel(CdpPamSmIterator& it);
  void cdpPamSmDelAll();
  CdpPamSmIterator cdpPamSmIterator() { return cdpPamSm_.iterator(); }
  CdpPamSmIteratorConst cdpPamSmIteratorConst() const { return cdpPamSm_.iterator(); }
  std::size_t cdpPamSms() const noexcept { return cdpPamSm_.size(); }

  // ---- trackers: Ethernet interfaces and port-channels, keyed by the interface id of their
  // status. `...Is` returns the tracker held for that id while it watches the same status entity
  // and throws the name-in-use error for another; `...Del` takes one out (null when none).
  Orba::Ptr<EthIntfStatusSm> ethIntfStatusSm(Strand::IntfId intfId) const;
  Orba::Ptr<EthLagIntfStatusSm> ethLagIntfStatusSm(Strand::IntfId intfId) const;
  Orba::Ptr<EthIntfStatusSm> ethIntfStatusSmIs(Orba::Ptr<Interface::EthIntfStatus const> const& intfStatus);
  Orba::Ptr<EthLagIntfStatusSm> ethLagIntfStatusSmIs(Orba::Ptr<Interface::EthLagIntfStatus const> const& status);
  Orba::Ptr<EthIntfStatusSm> newEthIntfStatusSm(Orba::Ptr<Interface::EthIntfStatus const> const& intfStatus);
  Orba::Ptr<EthLagIntfStatusSm> newEthLagIntfStatusSm(Orba::Ptr<Interface::EthLagIntfStatus const> const& status);
  Orba::Ptr<EthIntfStatusSm> ethIntfStatusSmDel(Strand::IntfId intfId);
  Orba::Ptr<EthLagIntfStatusSm> ethLagIntfStatusSmDel(Strand::IntfId intfId);
  Orba::Ptr<EthIntfStatusSm> ethIntfStatusSmDel(EthIntfStatusSmIterator& it);
  Orba::Ptr<EthLagIntfStatusSm> ethLagIntfStatusSmDel(EthLagIntfStatusSmIterator& it);
  void ethIntfStatusSmDelAll();
  void ethLagIntfStatusSmDelAll();
  EthIntfStatusSmIterator ethIntfStatusSmIterator() { return ethIntfStatusSm_.iterator(); }
  EthLagIntfStatusSmIterator ethLagIntfStatusSmIterator() { return ethLagIntfStatusSm_.iterator(); }
  EthIntfStatusSmIteratorConst ethIntfStatusSmIteratorConst() const { return ethIntfStatusSm_.iterator(); }
  EthLagIntfStatusSmIteratorConst ethLagIntfStatusSmIteratorConst() const { return ethLagIntfStatusSm_.iterator(); }
  std::size_t ethIntfStatusSms() const noexcept { return ethIntfStatusSm_.size(); }
  std::size_t ethLagIntfStatusSms() const noexcept { return ethLagIntfStatusSm_.size(); }
  /// The port-channel trackers' requests so far, kept by the trackers themselves.
  PortChannelAsks& portChannelAsks() noexcept { return portChannelAsks_; }
  PortChannelAsks const& portChannelAsks() const noexcept { return portChannelAsks_; }

  // ---- handlers, run by the reactors
  void handleInitialized();
  void handleIntfNames();
  void handleIntfNames(Strand::IntfId intfId);
  void handleLagNames();
  void handleLagNames(Strand::IntfId intfId);
  void handleEthIntfStatus();
  void handleEthIntfStatus(Strand::IntfId intfId);
  void handleEthLagIntfStatus();
  void handleEthLagIntfStatus(Strand::IntfId intfId);
  void handlePam();
  void handlePam(Strand::IntfId intfId);
  void handleHostName();
  void handleSoftwareVersion();
  Strand::IpAddr const getManagementIpAddr() const;
  /// The same address, found again only after the IP status changed: for frames sent with their
  /// traces off. Switched off, this `CdpSm` hears no change and looks it up every time.
  Strand::IpAddr managementIpAddr() const;
  void managementIpAddrChanged() noexcept { managementIpAddrKnown_ = false; }

  void hasNotificationActiveIs(bool active) override;
  /// Retires the seven reactors, then marks this `CdpSm`.
  void isBeingDestroyedIs(bool v) override;
  ORBA_TYPE_DECL

  class PamCollectionReactor;
  class EthPhyIntfStatusDirReactor;
  class CdpConfigReactor;
  class NetStatusReactor;
  class IpStatusReactor;
  class EthLagIntfStatusDirReactor;
  class EntMibReactor;

 private:
  friend Orba::Ptr<CdpSm> cdpSmFactory(Orba::Ptr<Interface::EthDevPamCollection> const&,
                                       Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> const&,
                                       Orba::Ptr<Cdp::CdpConfig const> const&,
                                       Orba::Ptr<Interface::PamDesiredIntfDir> const&,
                                       Orba::Ptr<Bridging::Config const> const&,
                                       Orba::Ptr<System::NetStatus const> const&, Orba::Ptr<Ip::Status const> const&,
                                       Orba::Ptr<Interface::EthLagIntfStatusDir const> const&,
                                       Orba::Ptr<EntityMib::Status const> const&);
  CdpSm();
  ~CdpSm() override;
  /// Brings the transmitter of `intfId` in line with its packet access and Ethernet status.
  void doFollowTransmitter(Strand::IntfId intfId);
  /// The same for every interface with a transmitter or packet access.
  void doFollowTransmitters();

  Orba::ReactorSet reactors_;
  Orba::ReactorSlot<PamCollectionReactor, CdpSm> pamCollection_{reactors_, this};
  Orba::ReactorSlot<EthPhyIntfStatusDirReactor, CdpSm> ethPhyIntfStatusDir_{reactors_, this};
  Orba::ReactorSlot<CdpConfigReactor, CdpSm> cdpConfig_{reactors_, this};
  Orba::Ptr<Interface::PamDesiredIntfDir> pamDesiredIntfDir_;
  Orba::Ptr<Bridging::Config const> bridgingConfig_;
  Orba::ReactorSlot<NetStatusReactor, CdpSm> netStatus_{reactors_, this};
  Orba::ReactorSlot<IpStatusReactor, CdpSm> ipStatus_{reactors_, this};
  Orba::ReactorSlot<EthLagIntfStatusDirReactor, CdpSm> ethLagIntfStatusDir_{reactors_, this};
  Orba::ReactorSlot<EntMibReactor, CdpSm> entMib_{reactors_, this};
  CdpPamSmCollection cdpPamSm_;
  EthLagIntfStatusSmCollection ethLagIntfStatusSm_;
  EthIntfStatusSmCollection ethIntfStatusSm_;
  PortChannelAsks portChannelAsks_;
  Orba::String8 softwareVersion_;
  Orba::String8 hostName_;
  bool initialized_ = false;
  mutable Strand::IpAddr managementIpAddr_;
  mutable bool managementIpAddrKnown_ = false;
};

}  // namespace Cdp::Agent
