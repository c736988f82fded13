#include "host/kernel/HostNameWatch.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace host {

namespace {

int epollOf() {
  int const fd = epoll_create1(EPOLL_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "epoll_create1");
  return fd;
}

}  // namespace

HostNameWatch::HostNameWatch(Orba::EventLoop& loop, std::function<void()> onChange)
    : loop_(loop), epoll_(epollOf()), onChange_(std::move(onChange)) {
  char const* const paths[] = {"/proc/sys/kernel/hostname", "/proc/sys/kernel/domainname"};
  for (int i = 0; i < 2; ++i) {
    files_[i] = open(paths[i], O_RDONLY | O_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLPRI;
    ev.data.fd = files_[i];
    if (files_[i] < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, files_[i], &ev) < 0) {
      int const err = errno;
      for (int fd : files_) {
        if (fd >= 0) close(fd);
      }
      close(epoll_);
      throw std::system_error(err, std::generic_category(), paths[i]);
    }
  }
  loop_.fdWatchIs(epoll_, [this] { handleReadable(); });
}

HostNameWatch::~HostNameWatch() {
  loop_.fdWatchDel(epoll_);
  for (int fd : files_) close(fd);
  close(epoll_);
}

void HostNameWatch::handleReadable() {
  // Polling a file re-arms it, and the event loop's own check of this descriptor has polled
  // them already: this wait may find nothing, yet a change was signalled.
  epoll_event events[2];
  epoll_wait(epoll_, events, 2, 0);
  onChange_();
}

}  // namespace host
