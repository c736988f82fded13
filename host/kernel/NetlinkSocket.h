#pragma once
// An rtnetlink socket: dumps of links, IPv4 addresses and IPv4 routes, and the stream of
// their changes.
#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "host/kernel/NetlinkMessage.h"

struct mnl_socket;

namespace host {

class NetlinkSocket {
 public:
  /// Listening to link, IPv4 address and IPv4 route changes when `listen`, non-blocking;
  /// otherwise a blocking socket for dumps. Throws std::system_error.
  explicit NetlinkSocket(bool listen);
  ~NetlinkSocket();
  NetlinkSocket(NetlinkSocket const&) = delete;
  NetlinkSocket& operator=(NetlinkSocket const&) = delete;

  int fd() const;
  /// One read into `buffer`: the length, 0 when nothing waits, or -ENOBUFS when the kernel
  /// dropped messages for want of room. Throws std::system_error on any other error.
  ssize_t doReceive(void* buffer, std::size_t size);
  /// Everything the kernel holds now, as messages, dumped again while the kernel says a dump
  /// was interrupted by a change. Throws std::system_error.
  std::vector<NetlinkMessage> doDump();

 private:
  void doDumpOne(int type, std::vector<NetlinkMessage>& out, bool& interrupted);

  mnl_socket* socket_;
  unsigned seq_ = 0;
};

}  // namespace host
