#pragma once
// Signals delivered through the event loop (signalfd) instead of asynchronous handlers.
#include <functional>
#include <initializer_list>

#include <signal.h>

#include "orba/EventLoop.h"

namespace host {

class SignalWatch {
 public:
  /// Blocks `signals` for the process and calls `onSignal` from the loop for each one taken.
  /// Throws std::system_error when the descriptor cannot be made.
  SignalWatch(Orba::EventLoop& loop, std::initializer_list<int> signals, std::function<void(int)> onSignal);
  /// Restores the signal mask; signals still waiting are taken first, not left to their default.
  ~SignalWatch();
  /// Blocks `signals` until a watch takes them: one sent before that waits for it instead of
  /// acting at its default (SIGHUP would end the process).
  static void doHold(std::initializer_list<int> signals);
  SignalWatch(SignalWatch const&) = delete;
  SignalWatch& operator=(SignalWatch const&) = delete;

 private:
  void handleReadable();

  Orba::EventLoop& loop_;
  sigset_t mask_;
  sigset_t previous_;
  int const fd_;
  std::function<void(int)> const onSignal_;
};

}  // namespace host
