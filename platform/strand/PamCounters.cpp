/*
 * Counts failed sends by errno in a small fixed table, which is allocated when first needed and
 * copied in full, so two counters do not share one.
 */
#include "strand/PamCounters.h"

#include <cerrno>

namespace Strand {

PamCounters& PamCounters::operator=(PamCounters const& o) {
  if (this == &o) return *this;
  framesSent_ = o.framesSent_;
  bytesSent_ = o.bytesSent_;
  lastSendTime_ = o.lastSendTime_;
  rare_ = o.rare_ ? std::make_unique<Rare>(*o.rare_) : nullptr;
  return *this;
}

PamCounters::Rare& PamCounters::rare() {
  if (!rare_) rare_ = std::make_unique<Rare>();
  return *rare_;
}

std::array<PamCounters::ErrnoCount, PamCounters::errnoSlots> const& PamCounters::failuresByErrno() const noexcept {
  static std::array<ErrnoCount, errnoSlots> const none{};
  return rare_ ? rare_->byErrno : none;
}

U64 PamCounters::sendFailures(int err) const noexcept {
  for (ErrnoCount const& c : failuresByErrno()) {
    if (c.err == err) return c.count;
  }
  return 0;
}

void PamCounters::sendFailedIs(int err, double now) {
  Rare& r = rare();
  ++r.sendFailures;
  r.lastFailureTime = now;
  if (err == 0) err = EIO;
  // Slots fill from the front. Of six different errnos the first five take slots 0 to 4; the sixth
  // finds the last slot empty, breaks out and is counted there as otherErrno, as is each further
  // new one.
  for (std::size_t i = 0; i < errnoSlots; ++i) {
    ErrnoCount& c = r.byErrno[i];
    if (c.err == err || c.err == 0) {
      // The last slot is kept for every errno that finds no slot of its own.
      if (c.err == 0 && i == errnoSlots - 1) break;
      c.err = err;
      ++c.count;
      return;
    }
  }
  ErrnoCount& other = r.byErrno[errnoSlots - 1];
  other.err = otherErrno;
  ++other.count;
}

}  // namespace Strand
