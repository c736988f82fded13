#include "trackers/EthLagIntfStatusSm.h"

#include "trace/CdpTrace.h"
#include "cdp/CdpSm.h"

namespace Cdp::Agent {
namespace {

/// Codes above this one ask for packet access, as for an Ethernet interface.
constexpr S32 forwardingModelThreshold = 3;

}  // namespace

/// Follows membership and the port-channel's forwarding model, and nothing else.
class EthLagIntfStatusSm::EthLagIntfStatusReactor
    : public Orba::OwnedReactor<Interface::EthLagIntfStatus::NotifieeConst, EthLagIntfStatusSm> {
 public:
  using OwnedReactor::OwnedReactor;
  void onForwardingModel() override {
    if (owner_) owner_->handleMember();
  }
  void onMember(Strand::IntfId intfId) override {
    if (owner_) owner_->handleMember(intfId);
  }
  void onMember() override {
    if (owner_) owner_->handleMember();
  }

  void onRepointed() override { owner_->handleMember(); }
};

ORBA_TYPE_DEF(EthLagIntfStatusSm, "EthLagIntfStatusSm", Orba::PtrInterface)

Orba::Ptr<EthLagIntfStatusSm> ethLagIntfStatusSmFactory(
    Orba::Ptr<Interface::EthLagIntfStatus const> const& ethLagIntfStatus, CdpSm* parent) {
  Orba::ValidPtr<EthLagIntfStatusSm> t(new EthLagIntfStatusSm(parent));
  t->ethLagIntfStatus_.notifierIs(ethLagIntfStatus, true);
  t->handleInitialized();
  t->hasNotificationActiveIs(true);
  return t;
}

EthLagIntfStatusSm::EthLagIntfStatusSm(CdpSm* parent) : parent_(parent) {}

EthLagIntfStatusSm::~EthLagIntfStatusSm() { ethLagIntfStatus_.notifierDel(); }

Orba::Ptr<Interface::EthLagIntfStatus const> EthLagIntfStatusSm::ethLagIntfStatus() const { return ethLagIntfStatus_.notifier(); }
void EthLagIntfStatusSm::ethLagIntfStatusIs(Orba::Ptr<Interface::EthLagIntfStatus const> const& status) { ethLagIntfStatus_.notifierIs(status, true); }
Orba::Ptr<Interface::EthLagIntfStatus const> EthLagIntfStatusSm::ethLagIntfStatusDel() { return ethLagIntfStatus_.notifierDel(); }

Strand::IntfId EthLagIntfStatusSm::intfId() const {
  Orba::Ptr<Interface::EthLagIntfStatus const> const s = ethLagIntfStatus();
  return s ? s->intfId() : Strand::IntfId();
}

/// Without a status there is nothing to ask for: the handlers then write nothing.
Interface::PamDesiredIntfDir* EthLagIntfStatusSm::desiredDir() const {
  return parent_ && ethLagIntfStatus() ? parent_->pamDesiredIntfDir().ptr() : nullptr;
}

/// Whether `intfId` stands on its own: enabled, with `own` (the member's Ethernet status, as the
/// caller takes it) above the threshold.
bool EthLagIntfStatusSm::standsOnItsOwn(Strand::IntfId intfId, Orba::Ptr<Interface::EthIntfStatus const> const& own) const {
  auto const config = parent_->cdpConfig();
  return config && config->intfNames(intfId) && own && own->forwardingModel() > forwardingModelThreshold;
}

bool EthLagIntfStatusSm::asksFor(Strand::IntfId intfId) const {
  Orba::Ptr<Interface::EthLagIntfStatus const> const s = ethLagIntfStatus();
  return s && s->member(intfId) && s->forwardingModel() > forwardingModelThreshold;
}

bool EthLagIntfStatusSm::portChannelAsksFor(CdpSm const* parent, Strand::IntfId intfId,
                                            EthLagIntfStatusSm const* except) {
  // Whoever asked, an interface that is not entered has nothing to spare: no walk then.
  if (!parent || !parent->pamDesiredIntfDir() || !parent->pamDesiredIntfDir()->intfDesired(intfId)) return false;
  for (auto it = parent->ethLagIntfStatusSmIteratorConst(); it; ++it) {
    if (it->ptr() != except && (*it)->asksFor(intfId)) return true;
  }
  return false;
}

/// Neither standing on its own nor still asked for by another port-channel.
bool EthLagIntfStatusSm::mayWithdraw(Strand::IntfId intfId, Orba::Ptr<Interface::EthIntfStatus const> const& own) const {
  return !standsOnItsOwn(intfId, own) && !portChannelAsksFor(parent_, intfId, this);
}

void EthLagIntfStatusSm::handleInitialized() {
  CDP_TRACE_FUNCTION(8);
  handleMember();
}

void EthLagIntfStatusSm::handleMember() {
  CDP_TRACE_FUNCTION(8);
  Orba::Ptr<Interface::EthLagIntfStatus const> const status = ethLagIntfStatus();
  if (!status) return;
  // An entry without a status is no member; one that has left is not seen here.
  for (auto it = status->memberIteratorConst(); it; ++it) {
    if (*it) handleMember((*it)->intfId());
  }
}

void EthLagIntfStatusSm::handleMember(Strand::IntfId intfId) {
  CDP_TRACE_FUNCTION(8, " intfId: " << intfId);
  Interface::PamDesiredIntfDir* const dir = desiredDir();
  if (!dir) return;
  Orba::Ptr<Interface::EthLagIntfStatus const> const status = ethLagIntfStatus();
  if (status->member(intfId) && status->forwardingModel() > forwardingModelThreshold) {
    dir->intfDesiredIs(intfId, true);
    return;
  }
  auto const phyDir = parent_->ethPhyIntfStatusDir();
  if (mayWithdraw(intfId, phyDir ? phyDir->intfStatus(intfId) : nullptr)) dir->intfDesiredDel(intfId);
}

void EthLagIntfStatusSm::doDestroy() {
  CDP_TRACE_FUNCTION(8);
  Interface::PamDesiredIntfDir* const dir = desiredDir();
  if (!dir) return;
  // The status held by the member entry, not the directory's: a stale entry can thus withdraw
  // a member that its own tracker asks for, or leave one that nobody asks for.
  for (auto it = ethLagIntfStatus()->memberIteratorConst(); it; ++it) {
    if (Orba::Ptr<Interface::EthIntfStatus const> const own = *it; own && mayWithdraw(own->intfId(), own)) {
      dir->intfDesiredDel(own->intfId());
    }
  }
}

void EthLagIntfStatusSm::hasNotificationActiveIs(bool active) { reactors_.hasNotificationActiveIs(*this, active); }

void EthLagIntfStatusSm::isBeingDestroyedIs(bool v) { reactors_.isBeingDestroyedIs(*this, v); }

}  // namespace Cdp::Agent
