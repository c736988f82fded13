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

class CdpSm::EthPhyIntfStatusDirReactor
    : public Orba::OwnedReactor<Interface::AllEthPhyIntfStatusDir::NotifieeConst, CdpSm> {
 public:
  using OwnedReactor::OwnedReactor;
  void onIntfStatus(Strand::IntfId id) override { if (owner_) owner_->handleEthIntfStatus(id); }
  void onIntfStatus() override { if (owner_) owner_->handleEthIntfStatus(); }
  void onRepointed() override { owner_->handleEthIntfStatus(); }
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

/// Holds the IP status; reacts to nothing, the management address is read per frame.
class CdpSm::IpStatusReactor : public Orba::OwnedReactor<Ip::Status::NotifieeConst, CdpSm> {
 public:
  using OwnedReactor::OwnedReactor;
};

class CdpSm::EthLagIntfStatusDirReactor
    : public Orba::OwnedReactor<Interface::EthLagIntfStatusDir::NotifieeConst, CdpSm> {
 public:
  using OwnedReactor::OwnedReactor;
  void onIntfStatus(Strand::IntfId id) override { if (owner_) owner_->handleEthLagIntfStatus(id); }
  void onIntfStatus() override { if (owner_) owner_->handleEthLagIntfStatus(); }
  void onRepointed() override { owner_->handleEthLagIntfStatus(); }
};

/// Holds the entity MIB; reacts to nothing, the software version is read when needed.
class CdpSm::EntMibReactor : public Orba::OwnedReactor<EntityMib::Status::NotifieeConst, CdpSm> {
 public:
  using OwnedReactor::OwnedReactor;
};

}  // namespace Cdp::Agent
