#pragma once
// The single event loop: the activity manager's clock plus file descriptors to watch.
#include <functional>
#include <unordered_map>
#include <deque>

#include "orba/Clock.h"

namespace Orba {

/// Runs every callback to its end, one at a time. In virtual time it jumps from one clock
/// firing to the next and only polls descriptors without waiting.
class EventLoop {
 public:
  EventLoop();
  ~EventLoop();
  EventLoop(EventLoop const&) = delete;
  EventLoop& operator=(EventLoop const&) = delete;

  /// The process's loop; exists while one is constructed.
  static EventLoop* instance() noexcept;

  /// Calls `onReadable` whenever `fd` has data; replaces an earlier watch of the same fd.
  void fdWatchIs(int fd, std::function<void()> onReadable);
  void fdWatchDel(int fd);

  /// Runs until `stop()` or until the clock would pass `until` seconds.
  void run(double until = Clock::never);
  void stop() noexcept { stopping_ = true; }
  bool stopping() const noexcept { return stopping_; }

  /// Clock of the activity manager singleton (made on demand).
  Ptr<Clock> clock() const;

  /// Calls `hook` at the end of every turn of the loop (before it waits for descriptors) and
  /// when `run` returns: work batched over a turn, such as buffered output, is finished there. Returns a
  /// handle for `turnEndHookDel`.
  U64 turnEndHookAdd(std::function<void()> hook);
  void turnEndHookDel(U64 handle) noexcept;
  /// Runs the turn-end hooks now, in the order they were added.
  void doTurnEnd();

 private:
  void pollFds(int timeoutMs);
  int epoll_;
  bool stopping_ = false;
  std::unordered_map<int, std::function<void()>> watches_;
  struct TurnEndHook {
    U64 handle;
    std::function<void()> hook;
    bool dropped;
  };
  std::deque<TurnEndHook> turnEndHooks_;  // stays put while a hook adds one
  U64 nextTurnEndHook_ = 1;
  bool inTurnEnd_ = false;
};

}  // namespace Orba
