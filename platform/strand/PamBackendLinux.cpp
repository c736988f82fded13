#include "strand/PamBackendLinux.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>

#include "orba/EventLoop.h"
#include "orba/Trace.h"
#include "strand/FdCloser.h"

#ifndef PACKET_IGNORE_OUTGOING
#define PACKET_IGNORE_OUTGOING 23
#endif

namespace Strand {
namespace {

static_assert(sizeof(SockFilter) == sizeof(sock_filter));
static_assert(offsetof(SockFilter, code) == offsetof(sock_filter, code));
static_assert(offsetof(SockFilter, jt) == offsetof(sock_filter, jt));
static_assert(offsetof(SockFilter, jf) == offsetof(sock_filter, jf));
static_assert(offsetof(SockFilter, k) == offsetof(sock_filter, k));

// Descriptors beyond one per interface: the loop, the host's files, the libraries' own.
constexpr unsigned long spareFds = 64;
// Frames taken per readable callback, so that one busy socket cannot starve the loop.
constexpr int rxBurst = 64;
// Bound on a drain, in case frames keep arriving faster than they are thrown away.
constexpr int drainMax = 1 << 16;

Orba::TraceFacility& pamTrace() {
  static Orba::TraceFacility& f = Orba::traceFacility("Pam");
  return f;
}

Orba::String8 errnoText(int err) { return std::strerror(err); }

bool wantsFilter(PamSettings const& s) { return s.hasFilter && !s.filter.empty(); }

bool sameFilter(PamSettings const& a, PamSettings const& b) {
  if (wantsFilter(a) != wantsFilter(b)) return false;
  if (!wantsFilter(a)) return true;
  if (a.filter.size() != b.filter.size()) return false;
  for (std::size_t i = 0; i < a.filter.size(); ++i) {
    SockFilter const& x = a.filter[i];
    SockFilter const& y = b.filter[i];
    if (x.code != y.code || x.jt != y.jt || x.jf != y.jf || x.k != y.k) return false;
  }
  return true;
}

int filterAttach(int fd, SockFilter const* insns, std::size_t count) {
  if (count > BPF_MAXINSNS) return EINVAL;
  sock_fprog prog{};
  prog.len = static_cast<unsigned short>(count);
  prog.filter = reinterpret_cast<sock_filter*>(const_cast<SockFilter*>(insns));
  return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof prog) == 0 ? 0 : errno;
}

int intOptionIs(int fd, int level, int name, int value) {
  return setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

bool isPowerOfTwo(U64 n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

// ---- LinuxEthDevPam

PamBackendLinux::LinuxEthDevPam::LinuxEthDevPam(IntfId intfId, Orba::String8 deviceName, int fd,
                                                 Orba::EventLoop* loop)
    : EthDevPam(intfId, std::move(deviceName)), fd_(fd), loop_(loop) {}

PamBackendLinux::LinuxEthDevPam::~LinuxEthDevPam() { doRelease(); }

void PamBackendLinux::LinuxEthDevPam::doRelease() {
  if (fd_ < 0) return;
  // A loop that is gone took its watches with it.
  if (loop_ && Orba::EventLoop::instance() == loop_) loop_->fdWatchDel(fd_);
  loop_ = nullptr;
  FdCloser::instance().doClose(fd_);
  fd_ = -1;
}

void PamBackendLinux::LinuxEthDevPam::doClose() {
  doRelease();
  EthDevPam::doClose();
}

void PamBackendLinux::LinuxEthDevPam::settingsIs(PamSettings const& settings) {
  PamSettings const old = this->settings();
  EthDevPam::settingsIs(settings);
  if (fd_ < 0) return;
  Orba::String8 const err = doApply(settings, &old);
  if (!err.empty()) {
    ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "settingsIs", "settings on " << deviceName() << ": " << err);
  }
}

Orba::String8 PamBackendLinux::LinuxEthDevPam::doApply(PamSettings const& s, PamSettings const* old) {
  if (!old || !sameFilter(s, *old)) {
    if (wantsFilter(s)) {
      if (old) {
        // Frames queued under the old filter may fail the new one: shut the door, empty the
        // queue, then let the new program in.
        static SockFilter const dropAll[] = {{BPF_RET | BPF_K, 0, 0, 0}};
        if (int e = filterAttach(fd_, dropAll, 1)) return "attaching a filter: " + errnoText(e);
        doDrainAll();
      }
      if (int e = filterAttach(fd_, s.filter.data(), s.filter.size())) {
        return "attaching the filter (" + std::to_string(s.filter.size()) + " instructions): " + errnoText(e);
      }
    } else if (old) {
      int zero = 0;
      if (setsockopt(fd_, SOL_SOCKET, SO_DETACH_FILTER, &zero, sizeof zero) != 0 && errno != ENOENT) {
        return "detaching the filter: " + errnoText(errno);
      }
    }
  }
  if (!old || s.sockPrio != old->sockPrio) {
    if (int e = intOptionIs(fd_, SOL_SOCKET, SO_PRIORITY, s.sockPrio)) {
      return "priority " + std::to_string(s.sockPrio) + ": " + errnoText(e);
    }
  }
  if ((!old && s.ignoreOutgoing) || (old && s.ignoreOutgoing != old->ignoreOutgoing)) {
    int const e = intOptionIs(fd_, SOL_PACKET, PACKET_IGNORE_OUTGOING, s.ignoreOutgoing ? 1 : 0);
    // Kernels before 4.20 lack the option; the socket then also sees what others send out.
    if (e == ENOPROTOOPT) {
      ORBA_TRACE(pamTrace(), 2, "PamBackendLinux", "doApply",
                 "no PACKET_IGNORE_OUTGOING on this kernel; " << deviceName() << " sees outgoing frames");
    } else if (e) {
      return "ignoring outgoing frames: " + errnoText(e);
    }
  }
  return {};
}

void PamBackendLinux::LinuxEthDevPam::doDrainAll() {
  for (int i = 0; i < drainMax; ++i) {
    if (recv(fd_, nullptr, 0, MSG_DONTWAIT | MSG_TRUNC) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
  }
}

void PamBackendLinux::LinuxEthDevPam::handleReadable() {
  Orba::Ptr<LinuxEthDevPam> const self(this);  // a reactor may drop every other reference
  auto const pm = globalPktManager();
  for (int i = 0; i < rxBurst && fd_ >= 0; ++i) {
    Orba::Ptr<Pkt> const pkt = pm->newPkt();
    U8* const buf = pkt ? pkt->newSharedHeadData(Pkt::capacity) : nullptr;
    // Without a buffer the frame is still taken off the socket, or it would wake us forever.
    ssize_t const n = recv(fd_, buf, buf ? Pkt::capacity : 0, MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR) continue;
      // A pending socket error (device down or gone) is reported once, by this call.
      ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "handleReadable",
                 "receive on " << deviceName() << ": " << errnoText(errno));
      continue;
    }
    if (!buf || static_cast<std::size_t>(n) > Pkt::capacity) {
      rxDroppedIs();
      continue;
    }
    pkt->delSharedTailData(Pkt::capacity - static_cast<std::size_t>(n));
    rxPktEnqueue(pkt);
  }
}

bool PamBackendLinux::LinuxEthDevPam::doSend(Pkt const& pkt) {
  if (fd_ < 0) {
    sendErrnoIs(EBADF);
    return false;
  }
  ssize_t const n = send(fd_, pkt.data(), pkt.len(), MSG_DONTWAIT);
  if (n >= 0 && static_cast<std::size_t>(n) == pkt.len()) {
    if (failStreak_ != 0) {
      ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "doSend",
                 "send on " << deviceName() << " works again after " << failStreak_ << " failures");
      failStreak_ = 0;
    }
    return true;
  }
  int const err = n < 0 ? errno : EMSGSIZE;
  sendErrnoIs(err);
  doTraceSendFailure(err);
  return false;
}

void PamBackendLinux::LinuxEthDevPam::doTraceSendFailure(int err) {
  ++failStreak_;
  // A dead device fails every period: trace the 1st, 2nd, 4th, 8th... failure in a row.
  if (!isPowerOfTwo(failStreak_)) return;
  ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "doSend",
             "send on " << deviceName() << " (" << intfId() << ") failed: " << errnoText(err) << "; "
                        << failStreak_ << (failStreak_ == 1 ? " failure" : " failures in a row"));
}

// ---- PamBackendLinux

PamBackendLinux::PamBackendLinux(Orba::EventLoop* loop) : loop_(loop) {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0) {
    if (lim.rlim_cur < lim.rlim_max) {
      rlim_t const was = lim.rlim_cur;
      lim.rlim_cur = lim.rlim_max;
      if (setrlimit(RLIMIT_NOFILE, &lim) != 0) {
        lim.rlim_cur = was;
        ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "PamBackendLinux",
                   "raising the open-file limit from " << was << ": " << errnoText(errno));
      }
    }
    fdLimit_ = lim.rlim_cur == RLIM_INFINITY ? static_cast<unsigned long>(-1) : static_cast<unsigned long>(lim.rlim_cur);
  }
  if (fdLimit_ < interfacesServed + spareFds) {
    ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "PamBackendLinux",
               "open-file limit " << fdLimit_ << " is too low for " << interfacesServed
                                  << " interfaces (one socket each); raise the hard limit (ulimit -Hn)");
  }
}

void PamBackendLinux::doOpen(Listener* listener, IntfId intfId, Orba::String8 const& deviceName,
                             PamSettings const& settings) {
  auto const fail = [&](Orba::String8 const& why) { listener->pamOpenFailed(intfId, why); };
  if (deviceName.empty()) return fail("no kernel device");
  if (deviceName.size() >= IF_NAMESIZE) return fail("device name too long: " + deviceName);
  unsigned const ifindex = if_nametoindex(deviceName.c_str());
  if (ifindex == 0) return fail("no such device: " + deviceName + " (" + errnoText(errno) + ")");

  // Protocol 0: no frame is taken before the bind below, after the filter is in place.
  int const fd = socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    int const e = errno;
    Orba::String8 why = "packet socket for " + deviceName + ": " + errnoText(e);
    if (e == EMFILE || e == ENFILE) why += " (open-file limit " + std::to_string(fdLimit_) + ")";
    return fail(why);
  }
  Orba::Ptr<LinuxEthDevPam> const pam(new LinuxEthDevPam(intfId, deviceName, fd, nullptr));
  if (Orba::String8 const err = pam->doApply(settings, nullptr); !err.empty()) {
    pam->doClose();
    return fail(deviceName + ": " + err);
  }
  pam->EthDevPam::settingsIs(settings);

  sockaddr_ll sll{};
  sll.sll_family = AF_PACKET;
  sll.sll_protocol = htons(ETH_P_ALL);
  sll.sll_ifindex = static_cast<int>(ifindex);
  if (bind(fd, reinterpret_cast<sockaddr const*>(&sll), sizeof sll) != 0) {
    int const e = errno;
    pam->doClose();
    return fail("bind to " + deviceName + ": " + errnoText(e));
  }

  Orba::EventLoop* const loop = loop_ ? loop_ : Orba::EventLoop::instance();
  if (loop) {
    try {
      LinuxEthDevPam* const p = pam.ptr();
      loop->fdWatchIs(fd, [p] { p->handleReadable(); });
      pam->loop_ = loop;
    } catch (std::exception const& e) {
      pam->doClose();
      return fail("watching the socket of " + deviceName + ": " + e.what());
    }
  }
  listener->pamOpened(pam);
}

}  // namespace Strand
