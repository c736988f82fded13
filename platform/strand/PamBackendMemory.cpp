/*
 * Stands in for a network device by recording sent frames in memory and handing injected ones to
 * the receive queue. An open is answered at once or parked until completed by hand, and then
 * either fails or yields a packet access listed by interface. That list holds bare pointers, so a
 * packet access leaves it on close or destruction, and the backend detaches those remaining when
 * it goes first.
 */
#include "strand/PamBackendMemory.h"

#include <algorithm>
#include <cstring>

#include "orba/ActivityManagerConfig.h"
#include "orba/Trace.h"

namespace Strand {
namespace {

Orba::TraceFacility& pamTrace() {
  static Orba::TraceFacility& f = Orba::traceFacility("Pam");
  return f;
}

}  // namespace

void PamBackendMemory::MemoryEthDevPam::doClose() {
  if (backend_) backend_->pamClosed(this);
  backend_ = nullptr;
  EthDevPam::doClose();
}

bool PamBackendMemory::MemoryEthDevPam::doSend(Pkt const& pkt) {
  if (!backend_) return false;
  // This failure is checked first and bypasses both the error count and the streak, so a running
  // streak survives it.
  if (backend_->sendFails_) {
    sendErrnoIs(backend_->sendErrno_);
    return false;
  }
  if (auto const e = backend_->sendError_.find(intfId()); e != backend_->sendError_.end()) {
    ++backend_->sendErrorCount_;
    sendErrnoIs(e->second);
    // Three failures followed by a success trace twice: at the first failure, then "after 3
    // failures".
    if (failStreak_++ == 0) {
      ORBA_TRACE(pamTrace(), 1, "PamBackendMemory", "doSend",
                 "send on " << intfId() << " failed: " << std::strerror(e->second));
    }
    return false;
  }
  if (failStreak_ != 0) {
    ORBA_TRACE(pamTrace(), 1, "PamBackendMemory", "doSend",
               "send on " << intfId() << " works again after " << failStreak_ << " failures");
    failStreak_ = 0;
  }
  double const now = Orba::ActivityManagerConfig::singleton()->clock()->now();
  backend_->sent_.push_back({intfId(), now, std::vector<U8>(pkt.data(), pkt.data() + pkt.len())});
  return true;
}

PamBackendMemory::~PamBackendMemory() {
  // Packet access may outlive the backend; with a null pointer its sends return false and its
  // close skips the list.
  for (auto& [id, pam] : open_) pam->backend_ = nullptr;
}

void PamBackendMemory::doOpen(Listener* listener, IntfId intfId, Orba::String8 const& deviceName,
                              PamSettings const& settings) {
  Request r{listener, intfId, deviceName, settings};
  if (openDelayed_) {
    pending_.push_back(std::move(r));
    return;
  }
  doAnswer(r);
}

void PamBackendMemory::doCancel(Listener* listener, IntfId intfId) {
  std::erase_if(pending_, [&](Request const& r) { return r.listener == listener && r.intfId == intfId; });
}

void PamBackendMemory::doCompleteOpens() {
  std::vector<Request> now;
  // Swapping first lets a listener ask for another open from its callback without disturbing this
  // loop.
  now.swap(pending_);
  for (Request const& r : now) doAnswer(r);
}

void PamBackendMemory::doAnswer(Request const& r) {
  if (refused_.count(r.intfId)) {
    r.listener->pamOpenFailed(r.intfId, "refused");
    return;
  }
  Orba::Ptr<MemoryEthDevPam> pam(new MemoryEthDevPam(this, r.intfId, r.deviceName));
  pam->settingsIs(r.settings);
  // Listed before the listener is told, so the callback can already find it through `pam()`.
  open_[r.intfId] = pam.ptr();
  r.listener->pamOpened(pam);
}

void PamBackendMemory::pamClosed(MemoryEthDevPam* pam) {
  auto it = open_.find(pam->intfId());
  // A second open of the same interface replaces the entry; closing the older one must leave the
  // newer listed.
  if (it != open_.end() && it->second == pam) open_.erase(it);
}

void PamBackendMemory::sendErrorIs(IntfId intfId, int err) {
  // `doSend` tests for an entry, not its value, so 0 has to erase.
  if (err != 0) sendError_[intfId] = err;
  else sendError_.erase(intfId);
}

void PamBackendMemory::refusedIs(IntfId intfId, bool refused) {
  if (refused) refused_.insert(intfId);
  else refused_.erase(intfId);
}

std::size_t PamBackendMemory::framesOn(IntfId intfId) const {
  return static_cast<std::size_t>(
      std::count_if(sent_.begin(), sent_.end(), [&](Frame const& f) { return f.intfId == intfId; }));
}

Orba::Ptr<PamBackendMemory::MemoryEthDevPam> PamBackendMemory::pam(IntfId intfId) const {
  auto it = open_.find(intfId);
  return it == open_.end() ? nullptr : Orba::Ptr<MemoryEthDevPam>(it->second);
}

bool PamBackendMemory::doInject(IntfId intfId, std::vector<U8> const& bytes) {
  auto it = open_.find(intfId);
  if (it == open_.end()) return false;
  Orba::Ptr<Pkt> pkt = globalPktManager()->newPkt();
  if (!pkt || !pkt->dataIs(bytes.data(), bytes.size())) return false;
  it->second->rxPktEnqueue(pkt);
  return true;
}

}  // namespace Strand
