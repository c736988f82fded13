#pragma once
// The reactors through which `CdpSm` watches its inputs.
#include "cdp/CdpSm.h"

namespace Cdp::Agent {

/// A reactor on one input of type `Base::notifier()`'s entity, with a plain back-reference to
/// its `CdpSm`. Pointed at a different non-null entity later, it runs `onRepointed()`.
template <class Base>
class CdpSmReactor : public Base {
 public:
  using Held = typename std::remove_reference_t<decltype(std::declval<Base>().notifier())>;
  CdpSmReactor(CdpSm* owner, Held const& n) : owner_(owner) { Base::notifierIs(n); }
  /// Cleared at teardown; a reactor without owner runs nothing.
  void ownerIs(CdpSm* owner) noexcept { owner_ = owner; }
  CdpSm* owner() const noexcept { return owner_; }
  void notifierIs(Held const& n) override {
    bool const repointed = n && n != this->notifier();
    Base::notifierIs(n);
    if (repointed && owner_) onRepointed();
  }

 protected:
  virtual void onRepointed() {}
  CdpSm* owner_;
};

class CdpSm::PamCollectionReactor : public CdpSmReactor<Interface::EthDevPamCollection::Notifiee> {
 public:
  using CdpSmReactor::CdpSmReactor;
  void onIntfPam(Strand::IntfId id) override {
    if (owner_) owner_->handlePam(id);
  }
  void onIntfPam() override {
    if (owner_) owner_->handlePam();
  }

 protected:
  void onRepointed() override { owner_->handlePam(); }
};

class CdpSm::EthPhyIntfStatusDirReactor
    : public CdpSmReactor<Interface::AllEthPhyIntfStatusDir::NotifieeConst> {
 public:
  using CdpSmReactor::CdpSmReactor;
  void onIntfStatus(Strand::IntfId id) override {
    if (owner_) owner_->handleEthIntfStatus(id);
  }
  void onIntfStatus() override {
    if (owner_) owner_->handleEthIntfStatus();
  }

 protected:
  void onRepointed() override { owner_->handleEthIntfStatus(); }
};

class CdpSm::CdpConfigReactor : public CdpSmReactor<Cdp::CdpConfig::NotifieeConst> {
 public:
  using CdpSmReactor::CdpSmReactor;
  void onIntfNames(Strand::IntfId id) override {
    if (owner_) owner_->handleIntfNames(id);
  }
  void onIntfNames() override {
    if (owner_) owner_->handleIntfNames();
  }
  void onLagNames(Strand::IntfId id) override {
    if (owner_) owner_->handleLagNames(id);
  }
  void onLagNames() override {
    if (owner_) owner_->handleLagNames();
  }

 protected:
  void onRepointed() override {
    owner_->handleIntfNames();
    if (owner_) owner_->handleLagNames();
  }
};

class CdpSm::NetStatusReactor : public CdpSmReactor<System::NetStatus::NotifieeConst> {
 public:
  using CdpSmReactor::CdpSmReactor;
  void onHostname() override {
    if (owner_) owner_->handleHostName();
  }

 protected:
  void onRepointed() override { owner_->handleHostName(); }
};

/// Holds the IP status; reacts to nothing, the management address is read per frame.
class CdpSm::IpStatusReactor : public CdpSmReactor<Ip::Status::NotifieeConst> {
 public:
  using CdpSmReactor::CdpSmReactor;
  void onIpIntfStatus(Strand::IntfId) override {}
};

class CdpSm::EthLagIntfStatusDirReactor
    : public CdpSmReactor<Interface::EthLagIntfStatusDir::NotifieeConst> {
 public:
  using CdpSmReactor::CdpSmReactor;
  void onIntfStatus(Strand::IntfId id) override {
    if (owner_) owner_->handleEthLagIntfStatus(id);
  }
  void onIntfStatus() override {
    if (owner_) owner_->handleEthLagIntfStatus();
  }

 protected:
  void onRepointed() override { owner_->handleEthLagIntfStatus(); }
};

/// Holds the entity MIB; reacts to nothing, the software version is read when needed.
class CdpSm::EntMibReactor : public CdpSmReactor<EntityMib::Status::NotifieeConst> {
 public:
  using CdpSmReactor::CdpSmReactor;
};

}  // namespace Cdp::Agent
