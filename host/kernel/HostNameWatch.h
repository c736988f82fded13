#pragma once
// Tells when the UTS host name or domain name may have changed, without polling.
#include <functional>

#include "orba/EventLoop.h"

namespace host {

/// /proc/sys/kernel/hostname and domainname signal POLLPRI on every change (proc(5)); the
/// event loop watches for input only, so they are watched through an epoll descriptor of
/// their own, which is readable while one of them has signalled. Calls may come without a
/// change (a change in another UTS namespace signals too): the caller compares.
class HostNameWatch {
 public:
  /// Throws std::system_error when the files cannot be watched.
  HostNameWatch(Orba::EventLoop& loop, std::function<void()> onChange);
  ~HostNameWatch();
  HostNameWatch(HostNameWatch const&) = delete;
  HostNameWatch& operator=(HostNameWatch const&) = delete;

 private:
  void handleReadable();

  Orba::EventLoop& loop_;
  int const epoll_;
  int files_[2] = {-1, -1};
  std::function<void()> const onChange_;
};

}  // namespace host
