#include "strand/PamCounters.h"

#include <cerrno>

namespace Strand {

U64 PamCounters::sendFailures(int err) const noexcept {
  for (ErrnoCount const& c : byErrno_) {
    if (c.err == err) return c.count;
  }
  return 0;
}

void PamCounters::sendFailedIs(int err, double now) noexcept {
  ++sendFailures_;
  lastFailureTime_ = now;
  if (err == 0) err = EIO;
  for (std::size_t i = 0; i < errnoSlots; ++i) {
    ErrnoCount& c = byErrno_[i];
    if (c.err == err || c.err == 0) {
      // The last slot is kept for every errno that finds no slot of its own.
      if (c.err == 0 && i == errnoSlots - 1) break;
      c.err = err;
      ++c.count;
      return;
    }
  }
  ErrnoCount& other = byErrno_[errnoSlots - 1];
  other.err = otherErrno;
  ++other.count;
}

}  // namespace Strand
