/*
 * Each turn of the loop fires what is due on the clock, runs the turn-end hooks and then polls the
 * watched descriptors. In real time the poll sleeps until the next firing or `until`; in virtual
 * time it does not wait, and the loop moves the clock itself. Callbacks and hooks may change the
 * watches and hooks while these are being walked, so removal is looked up or deferred rather than
 * assumed.
 */
#include "orba/EventLoop.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <string>

#include "orba/ActivityManagerConfig.h"

namespace Orba {
namespace {
EventLoop* theLoop = nullptr;
}

EventLoop::EventLoop() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_ < 0) throw std::runtime_error("epoll_create1 failed: " + std::to_string(errno));
  theLoop = this;
}

EventLoop::~EventLoop() {
  close(epoll_);
  if (theLoop == this) theLoop = nullptr;
}

EventLoop* EventLoop::instance() noexcept { return theLoop; }

Ptr<Clock> EventLoop::clock() const { return ActivityManagerConfig::singleton()->clock(); }

void EventLoop::fdWatchIs(int fd, std::function<void()> onReadable) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  // epoll refuses ADD for a descriptor it already holds and MOD for one it does not, so the map
  // decides which to use.
  bool const existed = watches_.count(fd) != 0;
  watches_[fd] = std::move(onReadable);
  if (epoll_ctl(epoll_, existed ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) < 0) {
    // After a failure no callback is left for `fd`, not even the one being replaced.
    watches_.erase(fd);
    throw std::runtime_error("epoll_ctl failed: " + std::to_string(errno));
  }
}

void EventLoop::fdWatchDel(int fd) {
  if (watches_.erase(fd) == 0) return;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
}

U64 EventLoop::turnEndHookAdd(std::function<void()> hook) {
  turnEndHooks_.push_back({nextTurnEndHook_, std::move(hook), false});
  return nextTurnEndHook_++;
}

void EventLoop::turnEndHookDel(U64 handle) noexcept {
  // Marking comes first even during a walk, so a hook removed by an earlier one is skipped in that
  // same walk.
  for (auto& h : turnEndHooks_) h.dropped = h.dropped || h.handle == handle;
  // A hook that is running is erased once the walk is over.
  if (!inTurnEnd_) std::erase_if(turnEndHooks_, [](TurnEndHook const& h) { return h.dropped; });
}

void EventLoop::doTurnEnd() {
  // A hook that calls this gets an immediate return instead of a nested walk.
  if (inTurnEnd_) return;
  struct Walk {
    EventLoop* loop;
    explicit Walk(EventLoop* l) : loop(l) { loop->inTurnEnd_ = true; }
    ~Walk() {
      loop->inTurnEnd_ = false;
      std::erase_if(loop->turnEndHooks_, [](TurnEndHook const& h) { return h.dropped; });
    }
  } const walk(this);
  // Hooks added by a hook wait for the next turn.
  std::size_t const n = turnEndHooks_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!turnEndHooks_[i].dropped) turnEndHooks_[i].hook();
  }
}

void EventLoop::pollFds(int timeoutMs) {
  epoll_event events[64];
  // A failed wait, such as one interrupted by a signal, gives -1 and runs no callback. Descriptors
  // beyond the 64 stay ready and are reported by a later poll.
  int n = epoll_wait(epoll_, events, 64, timeoutMs);
  for (int i = 0; i < n; ++i) {
    auto it = watches_.find(events[i].data.fd);
    // An earlier callback of this batch may have removed the watch.
    if (it == watches_.end()) continue;
    auto cb = it->second;  // the callback may remove its own watch
    cb();
  }
}

void EventLoop::run(double until) {
  stopping_ = false;
  Ptr<Clock> c = clock();
  // A destructor runs the hooks on every way out, including a stop straight after dispatch and an
  // exception.
  struct TurnEndOnReturn {
    EventLoop* loop;
    ~TurnEndOnReturn() { loop->doTurnEnd(); }
  } const onReturn{this};
  while (!stopping_) {
    c->doDispatch();
    if (stopping_) break;
    double const next = c->nextTime();
    if (c->mode() == Clock::Mode::virtualTime) {
      doTurnEnd();
      pollFds(0);
      // With `until` 10 and the next firing at 12, the clock ends at 10 and that firing stays
      // pending.
      if (next > until || next == Clock::never) {
        c->nowIs(until);
        break;
      }
      c->nowIs(next);
      continue;
    }
    double const now = c->now();
    if (now > until) break;
    double const wake = std::min(next, until);
    int timeoutMs = -1;
    if (wake != Clock::never) {
      // Rounded up: 0.4 ms becomes 1, where 0 would spin until the firing is due. The cap keeps
      // the cast within int; with no firing and no limit, -1 waits for a descriptor alone.
      double const ms = std::ceil((wake - now) * 1000.0);
      timeoutMs = ms <= 0 ? 0 : ms > 1e9 ? 1000000000 : static_cast<int>(ms);
    }
    doTurnEnd();  // before waiting
    pollFds(timeoutMs);
  }
}

}  // namespace Orba
