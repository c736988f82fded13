/*
 * Runs timed callbacks from a binary heap ordered by time, then by arming order. `timeMinIs`
 * enters or withdraws a reactor, and `doDispatch` takes out those that are due. Each reactor's
 * `heapIndex_` mirrors its slot, which lets it be moved or removed without a search.
 */
#include "orba/Clock.h"

#include <time.h>

#include <cmath>

namespace Orba {
namespace {

double monotonicSeconds() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

Clock::Clock(Name name, Mode mode)
    : Entity(std::move(name)), mode_(mode), start_(mode == Mode::real ? monotonicSeconds() : 0) {}

Type const& Clock::fwkTypeStatic() {
  static Type const type("Orba::Clock", &Entity::fwkTypeStatic());
  return type;
}

double Clock::now() const noexcept {
  return mode_ == Mode::real ? monotonicSeconds() - start_ : virtualNow_;
}

void Clock::nowIs(double t) noexcept {
  // A NaN fails the comparison and is ignored.
  if (mode_ == Mode::virtualTime && t > virtualNow_) virtualNow_ = t;
}

double Clock::nextTime() const noexcept { return heap_.empty() ? never : heap_.front().time; }

std::size_t Clock::doDispatch() {
  // Requests made by an `onTime()` get a higher number and wait: if this is 7, a reactor asking
  // again gets 8 or more. Otherwise one that always asks for time 0 would keep the loop running.
  U64 const round = armSeq_;
  std::size_t fired = 0;
  while (!heap_.empty()) {
    Pending const& top = heap_.front();
    if (top.armSeq > round || top.time > now()) break;
    NotifieeConst* n = top.n;
    // The request is cleared before the callback, so that `onTime()` can make a new one without it
    // being wiped. `n` was copied out because `top` refers into the heap changed here.
    unschedule(n);
    n->timeMin_ = never;
    if (!n->isDeliverable()) continue;
    // Holds the reactor in case its callback drops the last other reference.
    Ptr<NotifieeBase> keep(n);
    ++fired;
    n->onTime();
  }
  return fired;
}

void Clock::siftUp(std::size_t i) const {
  Pending const p = heap_[i];
  while (i > 0) {
    std::size_t const parent = (i - 1) / 2;
    if (!earlier(p, heap_[parent])) break;
    place(i, heap_[parent]);
    i = parent;
  }
  place(i, p);
}

// Sinks the hole to a leaf along the earlier children, one comparison a level, then lets the
// entry rise from there: an entry taken from the end belongs near the bottom.
void Clock::siftDown(std::size_t i) const {
  Pending const p = heap_[i];
  std::size_t const size = heap_.size();
  std::size_t const start = i;
  for (;;) {
    std::size_t child = 2 * i + 1;
    if (child >= size) break;
    if (child + 1 < size && earlier(heap_[child + 1], heap_[child])) ++child;
    place(i, heap_[child]);
    i = child;
  }
  while (i > start) {
    std::size_t const parent = (i - 1) / 2;
    if (!earlier(p, heap_[parent])) break;
    place(i, heap_[parent]);
    i = parent;
  }
  place(i, p);
}

void Clock::schedule(NotifieeConst* n) const {
  // Asking again takes a new number, so among equal times the reactor goes to the back.
  n->armSeq_ = ++armSeq_;
  Pending const p{n->timeMin_, n->armSeq_, n};
  if (n->heapIndex_ == NotifieeConst::npos) {
    heap_.push_back(p);
    n->heapIndex_ = heap_.size() - 1;
    siftUp(n->heapIndex_);
  } else {
    heap_[n->heapIndex_] = p;
    // The new time may be earlier or later. If the entry rose, the sift down from its new slot
    // leaves it there.
    siftUp(n->heapIndex_);
    siftDown(n->heapIndex_);
  }
}

void Clock::unschedule(NotifieeConst* n) const {
  std::size_t const i = n->heapIndex_;
  if (i == NotifieeConst::npos) return;
  n->heapIndex_ = NotifieeConst::npos;
  Pending const last = heap_.back();
  heap_.pop_back();
  if (last.n == n) return;
  place(i, last);
  // The last entry may come from another branch and have to rise: with times 1, 10, 2, 11, 12, 3,
  // removing 11 puts 3 below 10.
  siftUp(i);
  siftDown(last.n->heapIndex_);
}

void Clock::NotifieeConst::timeMinIs(double t) {
  // NaN has no place in the heap's order, so it counts as no request.
  timeMin_ = std::isnan(t) ? never : t;
  Clock const* c = notifier().ptr();
  if (!c) return;
  if (timeMin_ == never) c->unschedule(this);
  else c->schedule(this);
}

void Clock::NotifieeConst::notifierIs(Ptr<Clock const> const& n) {
  if (n == notifier()) return;
  // Must come before the switch, while `heapIndex_` still refers to the old clock's heap. The
  // requested time is kept unconverted for the new clock.
  if (Clock const* old = notifier().ptr()) old->unschedule(this);
  NotifieeOf<Clock>::notifierIs(n);
  if (n && timeMin_ != never) n->schedule(this);
}

// The heap holds plain pointers, so the entry must go before the reactor does.
Clock::NotifieeConst::~NotifieeConst() {
  if (Clock const* c = notifier().ptr()) c->unschedule(this);
}

}  // namespace Orba
