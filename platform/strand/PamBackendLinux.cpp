#include "strand/PamBackendLinux.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>
#include <exception>

#include "orba/ActivityManagerConfig.h"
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

/// True when no frame can pass: every return of the program gives 0 bytes.
bool acceptsNothing(PamSettings const& s) {
  if (!wantsFilter(s)) return false;
  for (SockFilter const& i : s.filter) {
    if (BPF_CLASS(i.code) == BPF_RET && (i.code != (BPF_RET | BPF_K) || i.k != 0)) return false;
  }
  return true;
}

/// Errors that say nothing about the device: the process or the kernel ran short.
bool isShortage(int err) { return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM; }

/// Errors of a send whose device has gone.
bool isDeviceGone(int err) { return err == ENXIO || err == ENODEV; }

int packetSocket() { return socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

}  // namespace

// ---- SendSockets

/// The unbound send sockets, one per priority, made on first use and shared by the backend and
/// every packet access it opened (which may outlive it).
class PamBackendLinux::SendSockets : public Orba::PtrInterface {
 public:
  ~SendSockets() override {
    for (auto const& [prio, fd] : fds_) close(fd);
  }
  /// The socket for `prio`, or -1 with `*err` set.
  int fd(int prio, int* err) {
    if (auto it = fds_.find(prio); it != fds_.end()) return it->second;
    int const fd = packetSocket();
    if (fd < 0) {
      *err = errno;
      return -1;
    }
    if (int const e = intOptionIs(fd, SOL_SOCKET, SO_PRIORITY, prio)) {
      close(fd);
      *err = e;
      return -1;
    }
    fds_.emplace(prio, fd);
    return fd;
  }
  /// The kernel's index of `name`: 0 with `*err` set when there is none. Asks through a shared
  /// socket, so that it needs no descriptor of its own (if_nametoindex opens one).
  int ifindexOf(Orba::String8 const& name, int* err) {
    int const s = fd(0, err);
    if (s < 0) {
      if (isShortage(*err)) return 0;
      // No packet socket for us (no privilege): the name can still be looked up.
      unsigned const index = if_nametoindex(name.c_str());
      if (index == 0) *err = errno;
      return static_cast<int>(index);
    }
    ifreq ifr{};
    std::memcpy(ifr.ifr_name, name.data(), std::min(name.size(), sizeof ifr.ifr_name - 1));
    if (ioctl(s, SIOCGIFINDEX, &ifr) != 0) {
      *err = errno;
      return 0;
    }
    return ifr.ifr_ifindex;
  }

 private:
  std::map<int, int> fds_;
};

// ---- LinuxEthDevPam

PamBackendLinux::LinuxEthDevPam::LinuxEthDevPam(PamBackendLinux* backend, IntfId intfId, Orba::String8 deviceName,
                                                 int ifindex)
    : EthDevPam(intfId, std::move(deviceName)),
      backend_(backend),
      sendSockets_(backend->sendSockets_),
      ifindex_(ifindex) {
  backend_->live_.emplace(serial(), this);
}

PamBackendLinux::LinuxEthDevPam::~LinuxEthDevPam() {
  doRelease();
  if (backend_) {
    backend_->live_.erase(serial());
    backend_->socketsWanted_.erase(serial());
  }
}

int PamBackendLinux::LinuxEthDevPam::sendFd() const noexcept {
  if (fd_ >= 0) return fd_;
  int err = 0;
  return sendSockets_->fd(settings().sockPrio, &err);
}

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
  if (backend_) {
    backend_->live_.erase(serial());
    backend_->socketsWanted_.erase(serial());
  }
  backend_ = nullptr;
  socketWanted_ = false;
  EthDevPam::doClose();
}

void PamBackendLinux::LinuxEthDevPam::settingsIs(PamSettings const& settings) {
  PamSettings const old = this->settings();
  EthDevPam::settingsIs(settings);
  if (closed()) return;
  if (fd_ < 0) {
    bool const wanted = !acceptsNothing(settings);
    if (wanted == socketWanted_) return;
    socketWanted_ = wanted;
    if (!backend_) return;
    if (wanted) {
      // A change after the open: the socket is made now, after the frames queued before it,
      // so that it does not see them leave.
      backend_->doFlushSends();
      backend_->socketsWanted_.emplace(serial(), this);
      if (Orba::String8 const err = doOpenSocket(); !err.empty()) {
        if (!backend_->retryTraced_) {
          ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "settingsIs",
                     "receive socket on " << deviceName() << ": " << err << "; retrying every " << retryInterval << " s");
        }
        backend_->retryTraced_ = true;
        backend_->doArmRetry();
      }
    } else {
      backend_->socketsWanted_.erase(serial());
    }
    return;
  }
  Orba::String8 const err = doApply(settings, &old);
  if (!err.empty()) {
    ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "settingsIs", "settings on " << deviceName() << ": " << err);
  }
}

Orba::String8 PamBackendLinux::LinuxEthDevPam::doOpenSocket() {
  if (fd_ >= 0) return {};
  // Protocol 0: no frame is taken before the bind below, after the filter is in place.
  int const fd = packetSocket();
  if (fd < 0) return backend_ ? backend_->resourceText(errno) : errnoText(errno);
  fd_ = fd;
  Orba::String8 err = doApply(settings(), nullptr);
  if (err.empty()) err = doBind();
  Orba::EventLoop* const loop = backend_ ? backend_->loop_ : nullptr;
  if (err.empty() && loop) {
    try {
      loop->fdWatchIs(fd_, [this] { handleReadable(); });
      loop_ = loop;
    } catch (std::exception const& e) {
      err = Orba::String8("watching the socket: ") + e.what();
    }
  }
  if (!err.empty()) {
    doRelease();
    return err;
  }
  socketWanted_ = false;
  if (backend_) backend_->socketsWanted_.erase(serial());
  return {};
}

Orba::String8 PamBackendLinux::LinuxEthDevPam::doBind() {
  sockaddr_ll sll{};
  sll.sll_family = AF_PACKET;
  sll.sll_protocol = htons(ETH_P_ALL);
  sll.sll_ifindex = ifindex_;
  if (bind(fd_, reinterpret_cast<sockaddr const*>(&sll), sizeof sll) != 0) {
    return "bind to " + deviceName() + ": " + errnoText(errno);
  }
  return {};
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

bool PamBackendLinux::LinuxEthDevPam::doSendOnce(U8 const* data, std::size_t len, int* err) {
  ssize_t n;
  if (fd_ >= 0) {
    n = send(fd_, data, len, MSG_DONTWAIT);
  } else {
    int const s = sendSockets_->fd(settings().sockPrio, err);
    if (s < 0) return false;
    sockaddr_ll sll{};
    sll.sll_family = AF_PACKET;
    sll.sll_ifindex = ifindex_;
    n = sendto(s, data, len, MSG_DONTWAIT, reinterpret_cast<sockaddr const*>(&sll), sizeof sll);
  }
  if (n >= 0 && static_cast<std::size_t>(n) == len) return true;
  *err = n < 0 ? errno : EMSGSIZE;
  return false;
}

bool PamBackendLinux::LinuxEthDevPam::doFindDeviceAgain() {
  int err = 0;
  int const index = sendSockets_->ifindexOf(deviceName(), &err);
  if (index == 0 || index == ifindex_) return false;
  ifindex_ = index;
  deviceRenewed();  // also when this access's own socket cannot follow: others may
  if (fd_ >= 0 && !doBind().empty()) return false;
  ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "doSend",
             deviceName() << " is back as a new device (index " << index << ")");
  return true;
}

bool PamBackendLinux::LinuxEthDevPam::doSend(Pkt const& pkt) {
  if (closed()) return false;
  if (fd_ < 0 && backend_ && backend_->loop_) {
    backend_->doQueueSend(this, pkt);
    sendQueuedIs();
    return true;
  }
  int err = 0;
  bool ok = doSendOnce(pkt.data(), pkt.len(), &err);
  if (!ok && isDeviceGone(err) && doFindDeviceAgain()) ok = doSendOnce(pkt.data(), pkt.len(), &err);
  if (ok) {
    doSendSucceeded();
    return true;
  }
  sendErrnoIs(err);
  doTraceSendFailure(err);
  return false;
}

void PamBackendLinux::LinuxEthDevPam::doQueuedSendDone(U8 const* data, std::size_t len, int ifindex, int err) {
  // Queued before the device was found again in this turn, or found again now.
  bool const again = err != 0 && isDeviceGone(err) && (ifindex != ifindex_ || doFindDeviceAgain());
  if (again && doSendOnce(data, len, &err)) err = 0;
  if (err == 0) {
    doSendSucceeded();
  } else {
    doTraceSendFailure(err);
  }
  queuedSendDoneIs(len, err);
}

void PamBackendLinux::LinuxEthDevPam::doSendSucceeded() {
  if (failStreak_ == 0) return;
  ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "doSend",
             deviceName() << ": send works again after " << failStreak_ << " failures");
  failStreak_ = 0;
}

void PamBackendLinux::LinuxEthDevPam::doTraceSendFailure(int err) {
  ++failStreak_;
  // A dead device fails every period: trace the 1st, 2nd, 4th, 8th... failure in a row.
  if (!isPowerOfTwo(failStreak_)) return;
  ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "doSend",
             deviceName() << ": send failed: " << errnoText(err) << " (" << failStreak_ << " so far)");
}

// ---- PamBackendLinux

class PamBackendLinux::RetryTimer : public Orba::Clock::NotifieeConst {
 public:
  explicit RetryTimer(PamBackendLinux* backend) : backend_(backend) {}
  void onTime() override { backend_->doRetry(); }

 private:
  PamBackendLinux* const backend_;
};

PamBackendLinux::PamBackendLinux(Orba::EventLoop* loop)
    : loop_(loop ? loop : Orba::EventLoop::instance()), sendSockets_(new SendSockets()) {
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
  if (loop_) {
    turnEndHook_ = loop_->turnEndHookAdd([this] {
      doFlushSends();
      doMakeWantedSockets();
    });
    retryTimer_ = new RetryTimer(this);
    retryTimer_->notifierIs(loop_->clock());
    retryTimer_->hasNotificationActiveIs(true);
  }
}

PamBackendLinux::~PamBackendLinux() {
  if (loop_ && Orba::EventLoop::instance() == loop_) loop_->turnEndHookDel(turnEndHook_);
  doFlushSends();
  if (retryTimer_) retryTimer_->notifierIs(nullptr);
  for (auto const& [serial, pam] : live_) pam->backend_ = nullptr;
}

Orba::String8 PamBackendLinux::resourceText(int err) const {
  Orba::String8 why = "packet socket: " + errnoText(err);
  if (err == EMFILE || err == ENFILE) why += " (open-file limit " + std::to_string(fdLimit_) + ")";
  return why;
}

void PamBackendLinux::doOpen(Listener* listener, IntfId intfId, Orba::String8 const& deviceName,
                             PamSettings const& settings) {
  Retry const r{listener, intfId, deviceName, settings};
  // While short, opens queue behind the waiting ones: a failing socket() costs a grace period.
  if (retries_.empty() && doTryOpen(r)) return;
  retries_.push_back(r);
  doArmRetry();
}

bool PamBackendLinux::doTryOpen(Retry const& r) {
  auto const fail = [&](Orba::String8 const& why) {
    r.listener->pamOpenFailed(r.intfId, why);
    return true;
  };
  if (r.deviceName.empty()) return fail("no kernel device");
  if (r.deviceName.size() >= IF_NAMESIZE) return fail("device name too long: " + r.deviceName);
  int err = 0;
  int const ifindex = sendSockets_->ifindexOf(r.deviceName, &err);
  if (ifindex == 0) {
    if (!isShortage(err)) return fail("no such device: " + r.deviceName + " (" + errnoText(err) + ")");
    if (!retryTraced_) {
      ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "doOpen",
                 "packet access on " << r.deviceName << " waits: " << resourceText(err) << "; retrying every "
                                     << retryInterval << " s");
    }
    retryTraced_ = true;
    return false;
  }
  Orba::Ptr<LinuxEthDevPam> const pam(new LinuxEthDevPam(this, r.intfId, r.deviceName, ifindex));
  pam->EthDevPam::settingsIs(r.settings);
  if (!acceptsNothing(r.settings)) {
    pam->socketWanted_ = true;
    socketsWanted_.emplace(pam->serial(), pam.ptr());
    if (!loop_) {
      if (Orba::String8 const e = pam->doOpenSocket(); !e.empty()) {
        pam->doClose();
        return fail(r.deviceName + ": " + e);
      }
    }
  }
  r.listener->pamOpened(pam);
  return true;
}

void PamBackendLinux::doMakeWantedSockets() {
  // Each made socket leaves the map.
  for (auto it = socketsWanted_.begin(); it != socketsWanted_.end();) {
    LinuxEthDevPam* const pam = it->second;
    ++it;
    if (Orba::String8 const err = pam->doOpenSocket(); !err.empty()) {
      if (!retryTraced_) {
        ORBA_TRACE(pamTrace(), 1, "PamBackendLinux", "doMakeWantedSockets",
                   "receive socket on " << pam->deviceName() << ": " << err << "; retrying every " << retryInterval
                                        << " s");
      }
      retryTraced_ = true;
      doArmRetry();
      return;  // the rest would fail the same way; the retry takes them in order
    }
  }
}

void PamBackendLinux::doQueueSend(LinuxEthDevPam* pam, Pkt const& pkt) {
  std::size_t const offset = queuedBytes_.size();
  queuedBytes_.insert(queuedBytes_.end(), pkt.data(), pkt.data() + pkt.len());
  queued_.push_back({Orba::Ptr<LinuxEthDevPam>(pam), offset, pkt.len(), pam->ifindex_, pam->settings().sockPrio});
}

void PamBackendLinux::doFlushSends() {
  if (queued_.empty()) return;
  // Linux finds a device by index in 256 buckets of the index's low byte: all frames of one
  // bucket in a row walk one chain while it is in cache. Frames of one device keep their order.
  order_.resize(queued_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<U32>(i);
  std::sort(order_.begin(), order_.end(), [this](U32 a, U32 b) {
    QueuedSend const& x = queued_[a];
    QueuedSend const& y = queued_[b];
    auto const key = [](QueuedSend const& q) { return std::pair(q.ifindex & 0xff, q.ifindex); };
    return key(x) != key(y) ? key(x) < key(y) : a < b;
  });
  // One call per run of frames of one priority (one socket).
  for (std::size_t first = 0; first < order_.size();) {
    int const prio = queued_[order_[first]].prio;
    std::size_t last = first + 1;
    while (last < order_.size() && queued_[order_[last]].prio == prio) ++last;
    int err = 0;
    int const fd = sendSockets_->fd(prio, &err);
    if (fd < 0) {
      for (std::size_t i = first; i < last; ++i) {
        QueuedSend const& q = queued_[order_[i]];
        q.pam->doQueuedSendDone(queuedBytes_.data() + q.offset, q.len, q.ifindex, err);
      }
    } else {
      doSendBatch(fd, first, last);
    }
    first = last;
  }
  queued_.clear();  // may drop the last reference to a closed packet access
  queuedBytes_.clear();
}

void PamBackendLinux::doSendBatch(int fd, std::size_t first, std::size_t last) {
  std::size_t i = first;
  while (i < last) {
    std::size_t const count = std::min(last - i, sendCallMax);
    for (std::size_t k = 0; k < count; ++k) {
      QueuedSend const& q = queued_[order_[i + k]];
      iovs_[k] = {queuedBytes_.data() + q.offset, q.len};
      addrs_[k] = sockaddr_ll{};
      addrs_[k].sll_family = AF_PACKET;
      addrs_[k].sll_ifindex = q.ifindex;
      msgs_[k] = mmsghdr{};
      msgs_[k].msg_hdr.msg_name = &addrs_[k];
      msgs_[k].msg_hdr.msg_namelen = sizeof addrs_[k];
      msgs_[k].msg_hdr.msg_iov = &iovs_[k];
      msgs_[k].msg_hdr.msg_iovlen = 1;
    }
    int n;
    do {
      n = sendmmsg(fd, msgs_.data(), static_cast<unsigned>(count), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // An error stops the call at that frame: it fails alone, the rest go on.
    std::size_t const sent = n > 0 ? static_cast<std::size_t>(n) : 0;
    int const err = n < 0 ? errno : 0;
    for (std::size_t k = 0; k < sent; ++k) {
      QueuedSend const& q = queued_[order_[i + k]];
      q.pam->doQueuedSendDone(queuedBytes_.data() + q.offset, q.len, q.ifindex,
                              msgs_[k].msg_len == q.len ? 0 : EMSGSIZE);
    }
    i += sent;
    if (n <= 0) {
      QueuedSend const& q = queued_[order_[i]];
      q.pam->doQueuedSendDone(queuedBytes_.data() + q.offset, q.len, q.ifindex, err != 0 ? err : EIO);
      ++i;
    }
  }
}

void PamBackendLinux::doCancel(Listener* listener, IntfId intfId) {
  std::erase_if(retries_, [&](Retry const& r) { return r.listener == listener && r.intfId == intfId; });
}

void PamBackendLinux::doArmRetry() {
  if (!retryTimer_ || retryTimer_->timeMin() != Orba::Clock::never) return;
  retryTimer_->timeMinIs(loop_->clock()->now() + retryInterval);
}

void PamBackendLinux::doRetry() {
  if (retryTimer_) retryTimer_->timeMinIs(Orba::Clock::never);
  std::vector<Retry> waiting;
  waiting.swap(retries_);
  std::size_t i = 0;
  for (; i < waiting.size(); ++i) {
    if (!doTryOpen(waiting[i])) break;
  }
  // A listener may have opened more meanwhile: the older ones go first.
  retries_.insert(retries_.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(i), waiting.end());
  doMakeWantedSockets();
  if (!retries_.empty()) doArmRetry();
  else if (socketsWanted_.empty()) retryTraced_ = false;  // the shortage is over
}

}  // namespace Strand
