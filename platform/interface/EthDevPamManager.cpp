#include "interface/EthDevPamManager.h"

#include "orba/Trace.h"

namespace Interface {
namespace {

Orba::TraceFacility& pamTrace() {
  static Orba::TraceFacility& f = Orba::traceFacility("Pam");
  return f;
}

}  // namespace

ORBA_TYPE_DEF(EthDevPamManager, "Interface::EthDevPamManager", Orba::PtrInterface)

namespace {

class DesiredWatch : public PamDesiredIntfDir::NotifieeConst {
 public:
  explicit DesiredWatch(EthDevPamManager* owner) : owner_(owner) {}
  void onIntfDesired(Strand::IntfId id) override { owner_->handleIntf(id); }

 private:
  EthDevPamManager* const owner_;
};

class DeviceWatch : public DeviceIntfStatusDir::NotifieeConst {
 public:
  explicit DeviceWatch(EthDevPamManager* owner) : owner_(owner) {}
  void onIntfStatus(Strand::IntfId id) override { owner_->handleIntf(id); }
  void onIntfStatus() override {
    for (auto it = notifier()->intfStatusIteratorConst(); it; ++it) owner_->handleIntf(it.key());
  }

 private:
  EthDevPamManager* const owner_;
};

}  // namespace

EthDevPamManager::EthDevPamManager(Orba::Ptr<PamDesiredIntfDir const> const& desiredIntfDir,
                                   Orba::Ptr<EthDevPamCollection> const& pamCollection,
                                   Orba::Ptr<DeviceIntfStatusDir const> const& deviceIntfStatusDir,
                                   int sockPrio)
    : desired_(new DesiredWatch(this)), devices_(new DeviceWatch(this)), collection_(pamCollection) {
  if (sockPrio < 0 || sockPrio > 15) {
    Orba::throwRangeException("EthDevPamManager::sockPrio < 0 or > 15 not allowed");
  }
  settings_.sockPrio = sockPrio;
  desired_->notifierIs(desiredIntfDir);
  devices_->notifierIs(deviceIntfStatusDir);
}

EthDevPamManager::~EthDevPamManager() {
  auto& backend = Strand::pamBackend();
  for (Strand::IntfId id : opening_) backend.doCancel(this, id);
  for (auto& [id, pam] : open_) {
    if (collection_) collection_->intfPamDel(id);
    pam->doClose();
  }
}

void EthDevPamManager::handleInitialized() {
  initialized_ = true;
  if (!desired_->notifier()) return;
  for (auto it = desired_->notifier()->intfDesiredIteratorConst(); it; ++it) handleIntf(it.key());
}

void EthDevPamManager::hasNotificationActiveIs(bool active) {
  if (active == hasNotificationActive()) return;
  PtrInterface::hasNotificationActiveIs(active);
  desired_->hasNotificationActiveIs(active);
  devices_->hasNotificationActiveIs(active);
}

void EthDevPamManager::isBeingDestroyedIs(bool v) {
  desired_->isBeingDestroyedIs(v);
  devices_->isBeingDestroyedIs(v);
  PtrInterface::isBeingDestroyedIs(v);
}

bool EthDevPamManager::isServed(Strand::IntfId id, Orba::String8* device) const {
  auto const& desired = desired_->notifier();
  auto const& devices = devices_->notifier();
  if (!initialized_ || !desired || !devices || !desired->intfDesired(id)) return false;
  Orba::Ptr<IntfStatus> status = devices->intfStatus(id);
  if (!status) return false;
  if (status->deviceName().empty() && !Strand::pamBackend().needsNoDevice()) return false;
  *device = status->deviceName();
  return true;
}

void EthDevPamManager::handleIntf(Strand::IntfId id) {
  Orba::String8 device;
  bool const served = isServed(id, &device);
  auto open = open_.find(id);
  if (open != open_.end() && (!served || open->second->deviceName() != device)) {
    doClose(id);
    open = open_.end();
  }
  if (!served) {
    if (opening_.erase(id)) Strand::pamBackend().doCancel(this, id);
    return;
  }
  if (open != open_.end() || opening_.count(id)) return;
  opening_.insert(id);
  Strand::pamBackend().doOpen(this, id, device, settings_);
}

void EthDevPamManager::doClose(Strand::IntfId id) {
  auto it = open_.find(id);
  if (it == open_.end()) return;
  Orba::Ptr<Strand::EthDevPam> pam = it->second;
  open_.erase(it);
  if (collection_) collection_->intfPamDel(id);
  pam->doClose();
}

void EthDevPamManager::pamOpened(Orba::Ptr<Strand::EthDevPam> const& pam) {
  Strand::IntfId const id = pam->intfId();
  opening_.erase(id);
  Orba::String8 device;
  if (!isServed(id, &device) || open_.count(id)) {
    pam->doClose();
    return;
  }
  pam->settingsIs(settings_);
  open_[id] = pam;
  if (collection_) collection_->intfPamIs(id, pam);
}

void EthDevPamManager::pamOpenFailed(Strand::IntfId intfId, Orba::String8 const& reason) {
  opening_.erase(intfId);
  ++openFailures_;
  ORBA_TRACE(pamTrace(), 1, "EthDevPamManager", "pamOpenFailed",
             "packet access on " << intfId << " failed: " << reason);
}

void EthDevPamManager::filterProgramIs(Strand::SockFprog const& program) {
  settings_.filter.assign(program.filter, program.filter + program.len);
  settings_.hasFilter = true;
  doApplySettings();
}

void EthDevPamManager::ignoreOutgoingIs(int on) {
  settings_.ignoreOutgoing = on != 0;
  doApplySettings();
}

void EthDevPamManager::doApplySettings() {
  for (auto& [id, pam] : open_) pam->settingsIs(settings_);
}

}  // namespace Interface
