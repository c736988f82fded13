#include "host/neighbors/NeighborListener.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/log/Log.h"
#include "strand/FdCloser.h"
#include "strand/PamBackendLinux.h"

namespace host {

namespace {

sock_filter const cdpOnly[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 0),  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x01000ccc, 0, 9),
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 4),  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xcccc, 0, 7),
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 12), BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 1500, 5, 0),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 14), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xaaaa0300, 0, 3),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 18), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x000c2000, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, 0xffff),      BPF_STMT(BPF_RET | BPF_K, 0),
};

std::string errnoText() { return std::strerror(errno); }

// Frames taken per turn; the socket serves every interface, so a turn takes more than one
// interface's socket would.
constexpr int rxBurst = 256;
// Receive buffer per interface listened on, and its bounds: a first frame from every neighbour
// at once (all links coming up) fits.
constexpr std::size_t bufferPerPort = 2048;
constexpr std::size_t bufferMin = std::size_t{256} << 10;
constexpr std::size_t bufferMax = std::size_t{64} << 20;

bool membershipIs(int fd, int ifindex, bool on) {
  packet_mreq group{};
  group.mr_ifindex = ifindex;
  group.mr_type = PACKET_MR_MULTICAST;
  group.mr_alen = 6;
  std::memcpy(group.mr_address, "\x01\x00\x0c\xcc\xcc\xcc", 6);
  return setsockopt(fd, SOL_PACKET, on ? PACKET_ADD_MEMBERSHIP : PACKET_DROP_MEMBERSHIP, &group, sizeof group) == 0;
}

/// Listening goes with raw sockets only, whose backend has found the device's index already;
/// 0 for any other packet access.
int ifindexOf(Strand::EthDevPam const& pam) {
  auto const* raw = dynamic_cast<Strand::PamBackendLinux::LinuxEthDevPam const*>(&pam);
  return raw ? raw->ifindex() : 0;
}

}  // namespace

sock_fprog const& NeighborListener::filter() {
  static sock_fprog const program{static_cast<unsigned short>(sizeof cdpOnly / sizeof cdpOnly[0]),
                                  const_cast<sock_filter*>(cdpOnly)};
  return program;
}

/// Tells the listener when one packet access closes or moves to a new device.
class NeighborListener::PamWatch : public Strand::EthDevPam::Notifiee {
 public:
  PamWatch(NeighborListener* listener, Orba::Ptr<Strand::EthDevPam> const& pam) : listener_(listener) {
    notifierIs(pam);
    hasNotificationActiveIs(true);
  }
  void onClosed() override {
    if (listener_) listener_->handleClosed(notifier()->intfId());
  }
  void onDeviceRenewed() override {
    if (listener_) listener_->handleDeviceRenewed(*notifier());
  }
  void doCancel() {
    listener_ = nullptr;
    notifierIs(nullptr);
  }

 private:
  ~PamWatch() override = default;
  NeighborListener* listener_;
};

NeighborListener::NeighborListener(Strand::PamBackend& inner, Orba::EventLoop& loop, NeighborTable& table)
    : inner_(inner), loop_(loop), table_(table) {}

NeighborListener::~NeighborListener() {
  for (auto& [id, port] : ports_) port.watch->doCancel();
  // Each close of a packet socket waits out a kernel grace period: off the loop.
  for (Holder const& h : holders_) Strand::FdCloser::instance().doClose(h.fd);
  if (fd_ < 0) return;
  loop_.fdWatchDel(fd_);
  Strand::FdCloser::instance().doClose(fd_);
}

void NeighborListener::doOpen(Listener* listener, Strand::IntfId intfId, Orba::String8 const& deviceName,
                              Strand::PamSettings const& settings) {
  Relay& relay = relays_.try_emplace(listener, *this, *listener).first->second;
  inner_.doOpen(&relay, intfId, deviceName, settings);
}

void NeighborListener::doCancel(Listener* listener, Strand::IntfId intfId) {
  auto const found = relays_.find(listener);
  if (found != relays_.end()) inner_.doCancel(&found->second, intfId);
}

void NeighborListener::Relay::pamOpened(Orba::Ptr<Strand::EthDevPam> const& pam) {
  owner_.doListen(pam);
  listener_.pamOpened(pam);
}

int NeighborListener::socketFd(std::string& why) {
  if (fd_ >= 0) return fd_;
  // Protocol 0 receives nothing until bound: the filter is in place before the first frame.
  int const fd = socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = "packet socket: " + errnoText() + (errno == EPERM ? " (needs CAP_NET_RAW)" : "");
    return -1;
  }
  sockaddr_ll sll{};
  sll.sll_family = AF_PACKET;
  sll.sll_protocol = htons(ETH_P_802_2);  // 802.3 frames with LLC: CDP's, and no EtherType
  sll.sll_ifindex = 0;                    // every device: the memberships choose the interfaces
  char const* step = nullptr;
  if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter(), sizeof(sock_fprog)) != 0) {
    step = "attaching the filter";
  } else if (bind(fd, reinterpret_cast<sockaddr const*>(&sll), sizeof sll) != 0) {
    step = "bind";
  }
  if (step) {
    why = std::string(step) + ": " + errnoText();
    close(fd);
    return -1;
  }
  fd_ = fd;
  loop_.fdWatchIs(fd_, [this] { handleReadable(); });
  return fd_;
}

void NeighborListener::doGrowBuffer() {
  if (ports_.size() <= bufferPorts_) return;
  bufferPorts_ = std::max<std::size_t>(ports_.size() * 2, 64);
  int const bytes = static_cast<int>(std::clamp(bufferPorts_ * bufferPerPort, bufferMin, bufferMax));
  // Past the system's limit only with CAP_NET_ADMIN; without it the limit is what there is.
  if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
}

std::optional<std::size_t> NeighborListener::doJoin(int ifindex, std::string& why) {
  if (withRoom_.empty()) {
    int const fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);  // protocol 0, unbound: receives nothing
    if (fd < 0) {
      why = "packet socket: " + errnoText();
      return std::nullopt;
    }
    holders_.push_back({fd, 0});
    withRoom_.insert(holders_.size() - 1);
  }
  std::size_t const at = *withRoom_.begin();
  Holder& h = holders_[at];
  if (!membershipIs(h.fd, ifindex, true)) {
    why = "joining 01:00:0c:cc:cc:cc: " + errnoText();
    return std::nullopt;
  }
  if (++h.members == perHolder) withRoom_.erase(at);
  return at;
}

void NeighborListener::doListen(Orba::Ptr<Strand::EthDevPam> const& pam) {
  Strand::IntfId const id = pam->intfId();
  doStop(id);
  std::string why;
  int const fd = socketFd(why);
  int const ifindex = ifindexOf(*pam);
  std::optional<std::size_t> holder;
  if (ifindex == 0) why = "no kernel device";
  else if (fd >= 0) holder = doJoin(ifindex, why);
  if (!holder) {
    Log::line(Log::Priority::warning) << "cdpd: " << id << ": cannot listen for neighbours on " << pam->deviceName()
                                      << ": " << why << '\n';
    return;
  }
  // An index taken again by a new device: the old one is gone, and so is what listened there.
  if (auto const taken = byIndex_.find(ifindex); taken != byIndex_.end()) doStop(taken->second);
  ports_.emplace(id, Port{ifindex, *holder, new PamWatch(this, pam)});
  byIndex_.emplace(ifindex, id);
  doGrowBuffer();
}

void NeighborListener::doStop(Strand::IntfId intfId) {
  auto const it = ports_.find(intfId);
  if (it == ports_.end()) return;
  // Left already when the device went; leaving again is harmless.
  Holder& h = holders_[it->second.holder];
  membershipIs(h.fd, it->second.ifindex, false);
  --h.members;
  withRoom_.insert(it->second.holder);
  it->second.watch->doCancel();
  byIndex_.erase(it->second.ifindex);
  ports_.erase(it);
}

void NeighborListener::handleClosed(Strand::IntfId intfId) {
  doStop(intfId);
  table_.doForget(intfId);
}

void NeighborListener::handleDeviceRenewed(Strand::EthDevPam const& pam) {
  Strand::IntfId const id = pam.intfId();
  auto const it = ports_.find(id);
  if (it == ports_.end()) return;
  int const ifindex = ifindexOf(pam);
  if (ifindex == 0 || ifindex == it->second.ifindex) return;
  // What was heard on the old device came over another link.
  table_.doForget(id);
  Port& port = it->second;
  Holder& h = holders_[port.holder];
  byIndex_.erase(port.ifindex);
  if (auto const taken = byIndex_.find(ifindex); taken != byIndex_.end()) doStop(taken->second);
  if (!membershipIs(h.fd, ifindex, true)) {
    Log::line(Log::Priority::warning) << "cdpd: " << id << ": cannot listen for neighbours on " << pam.deviceName()
                                      << " again: joining 01:00:0c:cc:cc:cc: " << errnoText() << '\n';
    doStop(id);
    return;
  }
  port.ifindex = ifindex;
  byIndex_.emplace(ifindex, id);
}

void NeighborListener::handleReadable() {
  for (int i = 0; i < rxBurst; ++i) {
    sockaddr_ll from{};
    socklen_t fromLen = sizeof from;
    ssize_t const n = recvfrom(fd_, buffer_, sizeof buffer_, MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN; an error a bound-to-all socket reports says nothing of one device
    }
    if (from.sll_pkttype == PACKET_OUTGOING) continue;
    auto const port = byIndex_.find(from.sll_ifindex);
    if (port == byIndex_.end()) continue;  // a device nobody announces on
    std::size_t const len = std::min(static_cast<std::size_t>(n), sizeof buffer_);
    table_.doReceive(port->second, buffer_, len, loop_.clock()->now());
  }
}

}  // namespace host
