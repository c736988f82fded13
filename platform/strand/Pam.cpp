#include "strand/Pam.h"

#include "strand/PamBackendMemory.h"

namespace Strand {
namespace {
PamBackend* currentBackend = nullptr;
}

Orba::Type const& Pam::fwkTypeStatic() {
  static Orba::Type const type("Strand::Pam", &Entity::fwkTypeStatic());
  return type;
}

Orba::Type const& EthDevPam::fwkTypeStatic() {
  static Orba::Type const type("Strand::EthDevPam", &Pam::fwkTypeStatic());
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
  if (!pkt || closed_ || !doSend(*pkt)) {
    ++txErrors_;
    return false;
  }
  ++txCount_;
  return true;
}

void EthDevPam::rxPktEnqueue(Orba::Ptr<Pkt> const& pkt) {
  if (!rxQueue_) rxQueue_ = std::make_unique<std::deque<Orba::Ptr<Pkt>>>();
  rxQueue_->push_back(pkt);
  notify<Notifiee>([](Notifiee* n) { n->onReadableCount(); });
}

PamBackend& pamBackend() {
  if (!currentBackend) {
    static PamBackendMemory fallback;
    return fallback;
  }
  return *currentBackend;
}

void pamBackendIs(PamBackend* backend) { currentBackend = backend; }

}  // namespace Strand
