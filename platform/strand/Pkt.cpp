/*
 * Fills packets and moves them between their users and a free list, allocating only when that list
 * is empty.
 */
#include "strand/Pkt.h"

#include <cstring>

namespace Strand {

bool Pkt::dataIs(U8 const* bytes, std::size_t len) noexcept {
  if (len > capacity) return false;
  // The data ends where the buffer ends: 60 bytes start at 1988, which leaves 1988 bytes for
  // headers in front.
  start_ = capacity - len;
  len_ = len;
  std::memcpy(buf_ + start_, bytes, len);
  return true;
}

void Pkt::zeroReferencesIs(bool zero) {
  if (zero) manager_->pktReleased(this);
}

Orba::Ptr<Pkt> PktManager::newPktSlow() {
  if (refuseNext_ > 0) {
    --refuseNext_;
    ++refused_;
    return {};
  }
  if (inUse_ >= limit_) {
    ++refused_;
    return {};
  }
  Pkt* p = free_;
  if (p) {
    free_ = p->nextFree_;
  } else {
    p = new Pkt(this);
    ++allocated_;
  }
  return handedOut(p);
}

PktManager::~PktManager() {
  // Packets in use hold a reference to the manager, so by now they are back in this list.
  while (Pkt* p = free_) {
    free_ = p->nextFree_;
    delete p;
  }
}

Orba::Ptr<PktManager> globalPktManager() {
  static Orba::Ptr<PktManager> manager(new PktManager());
  return manager;
}

}  // namespace Strand
