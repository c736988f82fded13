/*
 * Walks a sorted list of times with one cursor, next_, and keeps a single clock wake-up set for
 * the entry it points at. Both printing methods advance the cursor and re-arm, so an entry printed
 * by one is not repeated by the other.
 */
#include "host/control/StatusAtPrinter.h"

#include <algorithm>
#include <cmath>

namespace host {

StatusAtPrinter::StatusAtPrinter(std::vector<double> times, Orba::Ptr<Orba::Clock const> const& clock,
                                 std::function<void(double)> print)
    : times_(std::move(times)), print_(std::move(print)) {
  // The loops stop at the first entry not yet due, so they rely on this order.
  std::sort(times_.begin(), times_.end());
  notifierIs(clock);
  hasNotificationActiveIs(true);
  doArm();
}

void StatusAtPrinter::onTime() {
  double const now = notifier()->now();
  while (next_ < times_.size() && std::nextafter(times_[next_], Orba::Clock::never) <= now) print_(times_[next_++]);
  doArm();
}

void StatusAtPrinter::doPrintUpTo(double end) {
  while (next_ < times_.size() && times_[next_] <= end) print_(times_[next_++]);
  doArm();
}

// The smallest time after T: whatever is due at T, a transmitter's frame included, fires first.
void StatusAtPrinter::doArm() {
  timeMinIs(next_ < times_.size() ? std::nextafter(times_[next_], Orba::Clock::never) : Orba::Clock::never);
}

}  // namespace host
