#include "host/SignalWatch.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace host {

namespace {

sigset_t maskOf(std::initializer_list<int> signals) {
  sigset_t mask;
  sigemptyset(&mask);
  for (int s : signals) sigaddset(&mask, s);
  return mask;
}

/// Blocks `mask` first: a signal that came before the descriptor existed still waits for it.
int signalFdOf(sigset_t const& mask, sigset_t* previous) {
  sigprocmask(SIG_BLOCK, &mask, previous);
  int const fd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot set up signal handling");
  return fd;
}

}  // namespace

SignalWatch::SignalWatch(Orba::EventLoop& loop, std::initializer_list<int> signals,
                         std::function<void(int)> onSignal)
    : loop_(loop), mask_(maskOf(signals)), fd_(signalFdOf(mask_, &previous_)), onSignal_(std::move(onSignal)) {
  loop_.fdWatchIs(fd_, [this] { handleReadable(); });
}

SignalWatch::~SignalWatch() {
  loop_.fdWatchDel(fd_);
  // Taken first: one still waiting would act at its default, ending the process without a word
  // while it unwinds (a SIGHUP during a failed start).
  signalfd_siginfo info;
  while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
  }
  close(fd_);
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void SignalWatch::doHold(std::initializer_list<int> signals) {
  sigset_t const mask = maskOf(signals);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
}

void SignalWatch::handleReadable() {
  signalfd_siginfo info;
  while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    onSignal_(static_cast<int>(info.ssi_signo));
  }
}

}  // namespace host
