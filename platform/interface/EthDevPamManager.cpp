/*
 * Keeps the set of open packet accesses in step with two watched directories. Changes in either
 * reach handleIntf(), which compares what isServed() wants with what is open or pending, then
 * opens, closes or cancels through the backend. The backend answers through pamOpened() or
 * pamOpenFailed(). An id sits in opening_ while its open is pending and in open_ afterwards, and
 * open entries are mirrored in the collection.
 */
#include "interface/EthDevPamManager.h"

#include <optional>
#include <utility>

#include "orba/Trace.h"

namespace Interface {
namespace {

Orba::TraceFacility& pamTrace() {
  static Orba::TraceFacility& f = Orba::traceFacility("Pam");
  return f;
}

}  // namespace

ORBA_TYPE_DEF(EthDevPamManager, "Interface::EthDevPamManager", Orba::PtrInterface)

class EthDevPamManager::DesiredReactor
    : public Orba::OwnedReactor<PamDesiredIntfDir::NotifieeConst, EthDevPamManager> {
 public:
  using OwnedReactor::OwnedReactor;
  void onIntfDesired(Strand::IntfId id) override { if (owner_) owner_->handleIntf(id); }
};

class EthDevPamManager::DeviceReactor
    : public Orba::OwnedReactor<DeviceIntfStatusDir::NotifieeConst, EthDevPamManager> {
 public:
  using OwnedReactor::OwnedReactor;
  void onIntfStatus(Strand::IntfId id) override { if (owner_) owner_->handleIntf(id); }
  void onIntfStatus() override {
    // The owner is tested on every round, in case handling one interface clears it.
    for (auto it = notifier()->intfStatusIteratorConst(); it && owner_; ++it) owner_->handleIntf(it.key());
  }
};

EthDevPamManager::EthDevPamManager(Orba::Ptr<PamDesiredIntfDir const> const& desiredIntfDir,
                                   Orba::Ptr<EthDevPamCollection> const& pamCollection,
                                   Orba::Ptr<DeviceIntfStatusDir const> const& deviceIntfStatusDir,
                                   int sockPrio)
    : collection_(pamCollection) {
  // Checked before either directory is attached: 0 and 15 pass, -1 and 16 do not.
  if (sockPrio < 0 || sockPrio > 15) {
    Orba::throwRangeException("EthDevPamManager::sockPrio < 0 or > 15 not allowed");
  }
  settings_.sockPrio = sockPrio;
  desired_.notifierIs(desiredIntfDir, false);
  devices_.notifierIs(deviceIntfStatusDir, false);
}

EthDevPamManager::~EthDevPamManager() {
  // Reactors go first, because they call handleIntf() on this object, which could open access
  // again during the cleanup below.
  reactors_.doTeardown();
  auto& backend = Strand::pamBackend();
  for (Strand::IntfId id : opening_) backend.doCancel(this, id);
  for (auto it = std::as_const(open_).iterator(); it; ++it) {
    if (collection_) collection_->intfPamDel(it.key());
    it.value()->doClose();
  }
}

Orba::Ptr<PamDesiredIntfDir const> EthDevPamManager::desiredIntfDir() const { return desired_.notifier(); }
Orba::Ptr<DeviceIntfStatusDir const> EthDevPamManager::deviceIntfStatusDir() const { return devices_.notifier(); }

void EthDevPamManager::handleInitialized() {
  // Until this is set isServed() answers false, so earlier notifications open nothing; the walk
  // below catches up on what is desired by now.
  initialized_ = true;
  if (!desired_.notifier()) return;
  for (auto it = desired_.notifier()->intfDesiredIteratorConst(); it; ++it) handleIntf(it.key());
}

void EthDevPamManager::hasNotificationActiveIs(bool active) { reactors_.hasNotificationActiveIs(*this, active); }

void EthDevPamManager::isBeingDestroyedIs(bool v) { reactors_.isBeingDestroyedIs(*this, v); }

bool EthDevPamManager::isServed(Strand::IntfId id, Orba::String8* device) const {
  auto const& desired = desired_.notifier();
  auto const& devices = devices_.notifier();
  if (!initialized_ || !desired || !devices || !desired->intfDesired(id)) return false;
  Orba::Ptr<IntfStatus> status = devices->intfStatus(id);
  if (!status) return false;
  // An empty device name counts as "no device yet" unless the backend works without one.
  if (status->deviceName().empty() && !Strand::pamBackend().needsNoDevice()) return false;
  *device = status->deviceName();
  return true;
}

void EthDevPamManager::handleIntf(Strand::IntfId id) {
  Orba::String8 device;
  bool const served = isServed(id, &device);
  Orba::Ptr<Strand::EthDevPam> const* open = open_.find(id);
  // A renamed device also closes: open on "et1" with the status now saying "et2", the old access
  // goes and the code falls through to open the new one.
  if (open && (!served || (*open)->deviceName() != device)) {
    doClose(id);
    open = nullptr;
  }
  if (!served) {
    // erase() returns 1 only for a pending id, so the backend is not asked to cancel an open that
    // was never started.
    if (opening_.erase(id)) Strand::pamBackend().doCancel(this, id);
    return;
  }
  if (open || opening_.count(id)) return;
  // Recorded before the call, so a backend that answers from inside doOpen() finds the id to
  // erase. Inserted afterwards, it would stay pending and block later opens.
  opening_.insert(id);
  Strand::pamBackend().doOpen(this, id, device, settings_);
}

void EthDevPamManager::doClose(Strand::IntfId id) {
  // Taken out of open_ first, so a watcher that re-enters handleIntf() does not find the entry
  // being closed. The local reference keeps the object alive until doClose() returns.
  std::optional<Orba::Ptr<Strand::EthDevPam>> const pam = open_.take(id);
  if (!pam) return;
  if (collection_) collection_->intfPamDel(id);
  (*pam)->doClose();
}

void EthDevPamManager::pamOpened(Orba::Ptr<Strand::EthDevPam> const& pam) {
  Strand::IntfId const id = pam->intfId();
  opening_.erase(id);
  Orba::String8 device;
  // A result no longer wanted, or a second one for an id already open, is closed without entering
  // the collection.
  if (!isServed(id, &device) || open_.find(id)) {
    pam->doClose();
    return;
  }
  // Applied again because settings may have changed while the open was pending, and
  // doApplySettings() reaches open entries only.
  pam->settingsIs(settings_);
  open_.set(id, pam);
  if (collection_) collection_->intfPamIs(id, pam);
}

void EthDevPamManager::pamOpenFailed(Strand::IntfId intfId, Orba::String8 const& reason) {
  // Clearing the pending mark lets a later handleIntf() try again; nothing is retried here.
  opening_.erase(intfId);
  ++openFailures_;
  ORBA_TRACE(pamTrace(), 1, "EthDevPamManager", "pamOpenFailed",
             "packet access on " << intfId << " failed: " << reason);
}

void EthDevPamManager::filterProgramIs(Strand::SockFprog const& program) {
  // Copies the instructions, so the caller's array need not outlive the call. A program of length
  // 0 still sets hasFilter.
  settings_.filter.assign(program.filter, program.filter + program.len);
  settings_.hasFilter = true;
  doApplySettings();
}

void EthDevPamManager::ignoreOutgoingIs(int on) {
  settings_.ignoreOutgoing = on != 0;
  doApplySettings();
}

void EthDevPamManager::doApplySettings() {
  for (auto it = open_.iterator(); it; ++it) it.value()->settingsIs(settings_);
}

}  // namespace Interface
