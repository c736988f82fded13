#include "strand/Pkt.h"

#include <cstring>

namespace Strand {

U8* Pkt::newSharedHeadData(std::size_t n) noexcept {
  if (n > start_) return nullptr;
  start_ -= n;
  len_ += n;
  return buf_ + start_;
}

void Pkt::delSharedTailData(std::size_t n) noexcept { len_ = n > len_ ? 0 : len_ - n; }

bool Pkt::dataIs(U8 const* bytes, std::size_t len) noexcept {
  if (len > capacity) return false;
  start_ = capacity - len;
  len_ = len;
  std::memcpy(buf_ + start_, bytes, len);
  return true;
}

void Pkt::zeroReferencesIs(bool zero) {
  if (zero) manager_->pktReleased(this);
}

Orba::Ptr<Pkt> PktManager::newPkt() {
  if (refuseNext_ > 0) {
    --refuseNext_;
    ++refused_;
    return {};
  }
  if (inUse_ >= limit_) {
    ++refused_;
    return {};
  }
  Pkt* p;
  if (!free_.empty()) {
    p = free_.back();
    free_.pop_back();
  } else {
    p = new Pkt(this);
    ++allocated_;
  }
  p->reset();
  ++inUse_;
  newRef();  // every packet in use keeps its manager
  return Orba::Ptr<Pkt>(p);
}

void PktManager::pktReleased(Pkt* p) noexcept {
  free_.push_back(p);
  --inUse_;
  delRef();
}

PktManager::~PktManager() {
  for (Pkt* p : free_) delete p;
}

Orba::Ptr<PktManager> globalPktManager() {
  static Orba::Ptr<PktManager> manager(new PktManager());
  return manager;
}

}  // namespace Strand
