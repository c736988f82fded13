#pragma once
// The reactors through which `CdpSm` watches its inputs. Each reacts to its input's changes
// and, pointed at another entity, handles the whole input again.
#include "cdp/CdpSm.h"

namespace Cdp::Agent {

class CdpSm::PamCollectionReactor : public Orba::OwnedReactor<Interface::EthDevPamCollection::Notifiee, CdpSm> {
 public:
  using OwnedReactor::OwnedReactor;
  void onIntfPam(Strand::IntfId id) override { if (owner_) owner_->handlePam(id); }
  void onIntfPam() override { if (owner_) owner_->handlePam(); }
  void onRepointed() override { owner_->handlePam(); }
};

/// A reactor on a status directory: one entry, or the whole directory again.
template <class Base, void (CdpSm::*entry)(Strand::IntfId), void (CdpSm::*whole)()>
class CdpSmDirReactor : public Orba::OwnedReactor<Base, CdpSm> {
 public:
  using Orba::OwnedReactor<Base, CdpSm>::OwnedReactor;
  void onIntfStatus(Strand::IntfId id) override { if (this->owner_) (this->owner_->*entry)(id); }
  void onIntfStatus() override { if (this->owner_) (this->owner_->*whole)(); }
  void onRepointed() override { (this->owner_->*whole)(); }
};

class CdpSm::EthPhyIntfStatusDirReactor
    : public CdpSmDirReactor<Interface::AllEthPhyIntfStatusDir::NotifieeConst, &CdpSm::handleEthIntfStatus,
                             &CdpSm::handleEthIntfStatus> {
 public:
  using CdpSmDirReactor::CdpSmDirReactor;
};

class CdpSm::CdpConfigReactor : public Orba::OwnedReactor<Cdp::CdpConfig::NotifieeConst, CdpSm> {
 public:
  using OwnedReactor::OwnedReactor;
  void onIntfNames(Strand::IntfId id) override { if (owner_) owner_->handleIntfNames(id); }
  void onIntfNames() override { if (owner_) owner_->handleIntfNames(); }
  void onLagNames(Strand::IntfId id) override { if (owner_) owner_->handleLagNames(id); }
  void onLagNames() override { if (owner_) owner_->handleLagNames(); }
  void onRepointed() override {
    owner_->handleIntfNames();
    if (owner_) owner_->handleLagNames();
  }
};

class CdpSm::NetStatusReactor : public Orba::OwnedReactor<System::NetStatus::NotifieeConst, CdpSm> {
 public:
  using OwnedReactor::OwnedReactor;
  void onHostname() override { if (owner_) owner_->handleHostName(); }
  void onRepointed() override { owner_->handleHostName(); }
};

/// Holds the IP status; a change only makes the management address be looked up again.
class CdpSm::IpStatusReactor : public Orba::OwnedReactor<Ip::Status::NotifieeConst, CdpSm> {
 public:
  using OwnedReactor::OwnedReactor;
  void onIpIntfStatus(Strand::IntfId) override {
    if (owner_) owner_->managementIpAddrChanged();
  }
  void onRepointed() override {
    if (owner_) owner_->managementIpAddrChanged();
  }
};

class CdpSm::EthLagIntfStatusDirReactor
    : public CdpSmDirReactor<Interface::EthLagIntfStatusDir::NotifieeConst, &CdpSm::handleEthLagIntfStatus,
                             &CdpSm::handleEthLagIntfStatus> {
 public:
  using CdpSmDirReactor::CdpSmDirReactor;
};

/// Holds the entity MIB; reacts to nothing, the software version is read when needed.
class CdpSm::EntMibReactor : public Orba::OwnedReactor<EntityMib::Status::NotifieeConst, CdpSm> {
 public:
  using OwnedReactor::OwnedReactor;
};

}  // namespace Cdp::Agent
