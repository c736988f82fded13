/*
 * Opens an rtnetlink socket either to listen for changes or to dump the kernel's tables. Listening
 * hands raw bytes to the caller through doReceive, while doDump requests links, addresses and
 * routes in turn and parses the replies itself. Each request's replies are read to their end
 * before the next is sent, as all share one socket.
 */
#include "host/kernel/NetlinkSocket.h"

#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/kernel/NetlinkParser.h"

namespace host {

namespace {

constexpr int receiveBuffer = 8 << 20;  // room for a burst from a thousand ports
constexpr int dumpAttempts = 10;

[[noreturn]] void doThrow(int err, char const* what) { throw std::system_error(err, std::generic_category(), what); }

}  // namespace

NetlinkSocket::NetlinkSocket(bool listen) : socket_(mnl_socket_open2(NETLINK_ROUTE, listen ? SOCK_NONBLOCK | SOCK_CLOEXEC : SOCK_CLOEXEC)) {
  if (!socket_) doThrow(errno, "netlink socket");
  // A socket for dumps joins no group, so change messages don't mix with its replies.
  unsigned const groups = listen ? RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE : 0;
  int const fd = mnl_socket_get_fd(socket_);
  // SO_RCVBUFFORCE needs CAP_NET_ADMIN and may pass the system's limit; SO_RCVBUF is capped by it.
  // A failure of both is tolerated: the socket works with a smaller buffer, but overruns sooner.
  if (listen && setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBuffer, sizeof receiveBuffer) < 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  if (mnl_socket_bind(socket_, groups, MNL_SOCKET_AUTOPID) < 0) {
    // Saved first, since closing may change errno. The destructor doesn't run when a constructor
    // throws, so the socket is closed here.
    int const err = errno;
    mnl_socket_close(socket_);
    doThrow(err, "netlink bind");
  }
}

NetlinkSocket::~NetlinkSocket() { mnl_socket_close(socket_); }

int NetlinkSocket::fd() const { return mnl_socket_get_fd(socket_); }

ssize_t NetlinkSocket::doReceive(void* buffer, std::size_t size) {
  ssize_t const n = mnl_socket_recvfrom(socket_, buffer, size);
  if (n >= 0) return n;
  // An interrupted read counts as nothing waiting; whatever is queued keeps the descriptor
  // readable.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  if (errno == ENOBUFS) return -ENOBUFS;
  doThrow(errno, "netlink receive");
}

std::vector<NetlinkMessage> NetlinkSocket::doDump() {
  for (int attempt = 0; attempt < dumpAttempts; ++attempt) {
    // Fresh for each attempt: one interrupted table discards all three, so that links, addresses
    // and routes come from the same round.
    std::vector<NetlinkMessage> out;
    bool interrupted = false;
    for (int type : {RTM_GETLINK, RTM_GETADDR, RTM_GETROUTE}) doDumpOne(type, out, interrupted);
    if (!interrupted) return out;
  }
  doThrow(EAGAIN, "netlink dump kept being interrupted");
}

void NetlinkSocket::doDumpOne(int type, std::vector<NetlinkMessage>& out, bool& interrupted) {
  // Shared by all instances, first for the request and then for its replies, so dumps must not
  // overlap. parseNetlink copies values out, which lets the next read overwrite it.
  alignas(nlmsghdr) static char buffer[1 << 16];
  nlmsghdr* nlh = mnl_nlmsg_put_header(buffer);
  nlh->nlmsg_type = static_cast<__u16>(type);
  nlh->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  nlh->nlmsg_seq = ++seq_;
  // Each request's header is at least as long as rtgenmsg; the family is its first byte.
  std::size_t const header = type == RTM_GETLINK  ? sizeof(ifinfomsg)
                             : type == RTM_GETADDR ? sizeof(ifaddrmsg)
                                                   : sizeof(rtmsg);
  auto* family = static_cast<unsigned char*>(mnl_nlmsg_put_extra_header(nlh, header));
  *family = type == RTM_GETLINK ? AF_UNSPEC : AF_INET;
  // Without counters the dump of 8000 veths is 6.7 MB, not 12, and takes the kernel 40% less time.
  if (type == RTM_GETLINK) mnl_attr_put_u32(nlh, IFLA_EXT_MASK, RTEXT_FILTER_SKIP_STATS);
  if (mnl_socket_sendto(socket_, nlh, nlh->nlmsg_len) < 0) doThrow(errno, "netlink dump request");
  for (;;) {
    ssize_t const n = mnl_socket_recvfrom(socket_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      doThrow(errno, "netlink dump");
    }
    NetlinkBatch batch = parseNetlink(buffer, static_cast<std::size_t>(n));
    // The kernel's code is negative: -16 is thrown as errno 16, EBUSY.
    if (batch.error != 0) doThrow(-batch.error, "netlink dump");
    // Only noted here: reading goes on to the dump's end, or its remaining parts would be taken
    // for the next request's replies.
    interrupted = interrupted || batch.interrupted;
    for (NetlinkMessage& m : batch.messages) out.push_back(std::move(m));
    if (batch.done) return;
  }
}

}  // namespace host
