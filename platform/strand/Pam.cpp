/*
 * Keeps the received-frame queue, send accounting and close state that transports share, and the
 * process-wide choice of backend. Transports push frames in with rxPktEnqueue and readers take
 * them with rxPkt. Sends go through txPkt to the transport's doSend and are counted at once or,
 * when queued, later by queuedSendDoneIs.
 */
#include "strand/Pam.h"

#include <cerrno>

#include "orba/ActivityManagerConfig.h"
#include "strand/PamBackendMemory.h"

namespace Strand {
namespace {
PamBackend* currentBackend = nullptr;
}

Orba::Type const& Pam::fwkTypeStatic() {
  static Orba::Type const type("Strand::Pam", &Entity::fwkTypeStatic(), &Pam::fwkDescription);
  return type;
}

Orba::Type const& EthDevPam::fwkTypeStatic() {
  static Orba::Type const type("Strand::EthDevPam", &Pam::fwkTypeStatic(), &EthDevPam::fwkDescription);
  return type;
}

EthDevPam::EthDevPam(IntfId intfId, Orba::String8 deviceName)
    : Pam(intfId.stringValue()), intfId_(intfId), deviceName_(std::move(deviceName)) {}

Orba::Ptr<Pkt> EthDevPam::rxPkt() {
  if (!rxQueue_ || rxQueue_->empty()) return {};
  Orba::Ptr<Pkt> p = std::move(rxQueue_->front());
  rxQueue_->pop_front();
  return p;
}

bool EthDevPam::txPkt(Orba::Ptr<Pkt> const& pkt) {
  // Cleared first because doSend may leave either untouched, and the last frame's result would
  // then count for this one.
  sendErrno_ = 0;
  sendQueued_ = false;
  bool const sent = pkt && !closed_ && doSend(*pkt);
  // Left uncounted here, or queuedSendDoneIs would count the frame twice.
  if (sent && sendQueued_) return true;
  double const now = Orba::ActivityManagerConfig::singleton()->clock()->now();
  if (!sent) {
    counters_.sendFailedIs(!pkt ? EINVAL : closed_ ? EBADF : sendErrno_, now);
    return false;
  }
  counters_.sentIs(pkt->len(), now);
  return true;
}

void EthDevPam::queuedSendDoneIs(std::size_t bytes, int err) {
  double const now = Orba::ActivityManagerConfig::singleton()->clock()->now();
  if (err == 0) counters_.sentIs(bytes, now);
  else counters_.sendFailedIs(err, now);
}

void EthDevPam::doClose() {
  if (closed_) return;
  // Set before notifying, so a reactor that closes again returns at the check above.
  closed_ = true;
  notify<Notifiee>([](Notifiee* n) { n->onClosed(); });
}

void EthDevPam::deviceRenewed() {
  notify<Notifiee>([](Notifiee* n) { n->onDeviceRenewed(); });
}

void EthDevPam::rxPktEnqueue(Orba::Ptr<Pkt> const& pkt) {
  counters_.receivedIs();
  if (!rxQueue_) rxQueue_ = std::make_unique<std::deque<Orba::Ptr<Pkt>>>();
  rxQueue_->push_back(pkt);
  // Told after the push, so a reactor can take the frame at once.
  notify<Notifiee>([](Notifiee* n) { n->onReadableCount(); });
}

PamBackend& pamBackend() {
  if (!currentBackend) {
    static PamBackendMemory fallback;
    return fallback;
  }
  return *currentBackend;
}

// Not owned; null brings back the in-memory fallback.
void pamBackendIs(PamBackend* backend) { currentBackend = backend; }

}  // namespace Strand
