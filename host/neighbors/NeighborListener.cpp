#include "host/neighbors/NeighborListener.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/log/Log.h"

namespace host {

namespace {

// Frames taken per readable callback, so that a flood cannot hold the loop.
constexpr int rxBurst = 64;

sock_filter const cdpOnly[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 0),  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x01000ccc, 0, 9),
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 4),  BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xcccc, 0, 7),
    BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 12), BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 1500, 5, 0),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 14), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xaaaa0300, 0, 3),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, 18), BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x000c2000, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, 0xffff),      BPF_STMT(BPF_RET | BPF_K, 0),
};

std::string errnoText() { return std::strerror(errno); }

/// A bound, filtered receive socket on `device`, or -1 with the reason in `why`.
int cdpSocketOn(std::string const& device, std::string& why) {
  unsigned const index = if_nametoindex(device.c_str());
  if (index == 0) {
    why = "no such device (" + errnoText() + ")";
    return -1;
  }
  // Protocol 0 receives nothing until bound: the filter is in place before the first frame.
  int const fd = socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = "packet socket: " + errnoText() + (errno == EPERM ? " (needs CAP_NET_RAW)" : "");
    return -1;
  }
  sockaddr_ll sll{};
  sll.sll_family = AF_PACKET;
  sll.sll_protocol = htons(ETH_P_802_2);  // 802.3 frames with LLC: CDP's, and no EtherType
  sll.sll_ifindex = static_cast<int>(index);
  packet_mreq group{};
  group.mr_ifindex = static_cast<int>(index);
  group.mr_type = PACKET_MR_MULTICAST;
  group.mr_alen = 6;
  std::memcpy(group.mr_address, "\x01\x00\x0c\xcc\xcc\xcc", 6);
  char const* step = nullptr;
  if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &NeighborListener::filter(), sizeof(sock_fprog)) != 0) {
    step = "attaching the filter";
  } else if (bind(fd, reinterpret_cast<sockaddr const*>(&sll), sizeof sll) != 0) {
    step = "bind";
  } else if (setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
    step = "joining 01:00:0c:cc:cc:cc";
  }
  if (step) {
    why = std::string(step) + ": " + errnoText();
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

sock_fprog const& NeighborListener::filter() {
  static sock_fprog const program{static_cast<unsigned short>(sizeof cdpOnly / sizeof cdpOnly[0]),
                                  const_cast<sock_filter*>(cdpOnly)};
  return program;
}

class NeighborListener::Recheck : public Orba::Clock::NotifieeConst {
 public:
  explicit Recheck(NeighborListener* listener) : listener_(listener) {}
  void onTime() override { listener_->doRecheck(); }

 private:
  NeighborListener* const listener_;
};

NeighborListener::NeighborListener(Strand::PamBackend& inner, Orba::EventLoop& loop, NeighborTable& table)
    : inner_(inner), loop_(loop), table_(table), recheck_(new Recheck(this)) {
  recheck_->notifierIs(loop.clock());
  recheck_->hasNotificationActiveIs(true);
}

NeighborListener::~NeighborListener() {
  recheck_->notifierIs(nullptr);
  while (!sockets_.empty()) doClose(sockets_.begin()->first);
}

bool NeighborListener::doCloseClosed(Strand::IntfId intfId) {
  auto const it = sockets_.find(intfId);
  if (it == sockets_.end() || !it->second.pam->closed()) return false;
  doClose(intfId);
  table_.doForget(intfId);
  return true;
}

void NeighborListener::doRecheck() {
  std::set<Strand::IntfId> const suspects = std::move(suspects_);
  suspects_.clear();
  for (Strand::IntfId id : suspects) doCloseClosed(id);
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

void NeighborListener::doListen(Orba::Ptr<Strand::EthDevPam> const& pam) {
  Strand::IntfId const id = pam->intfId();
  doClose(id);
  std::string why;
  int const fd = cdpSocketOn(pam->deviceName(), why);
  if (fd < 0) {
    Log::line(Log::Priority::warning) << "cdpd: " << id << ": cannot listen for neighbours on " << pam->deviceName()
                                      << ": " << why << '\n';
    return;
  }
  sockets_.emplace(id, Socket{fd, pam});
  loop_.fdWatchIs(fd, [this, id] { handleReadable(id); });
}

void NeighborListener::doClose(Strand::IntfId intfId) {
  auto const it = sockets_.find(intfId);
  if (it == sockets_.end()) return;
  loop_.fdWatchDel(it->second.fd);
  close(it->second.fd);
  sockets_.erase(it);
  suspects_.erase(intfId);
}

void NeighborListener::handleReadable(Strand::IntfId intfId) {
  for (int i = 0; i < rxBurst; ++i) {
    auto const it = sockets_.find(intfId);
    if (it == sockets_.end()) return;
    sockaddr_ll from{};
    socklen_t fromLen = sizeof from;
    ssize_t const n = recvfrom(it->second.fd, buffer_, sizeof buffer_, MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &fromLen);
    int const err = n < 0 ? errno : 0;
    if (err == EINTR) continue;
    if (n >= 0 && doCloseClosed(intfId)) return;
    if (n < 0) {
      // Reported once when the device goes, maybe before cdpd has heard of it.
      if (err != EAGAIN && !doCloseClosed(intfId)) {
        suspects_.insert(intfId);
        if (recheck_->timeMin() == Orba::Clock::never) recheck_->timeMinIs(loop_.clock()->now() + recheckDelay);
      }
      return;
    }
    if (from.sll_pkttype == PACKET_OUTGOING) continue;
    std::size_t const len = std::min(static_cast<std::size_t>(n), sizeof buffer_);
    table_.doReceive(intfId, buffer_, len, loop_.clock()->now());
  }
}

}  // namespace host
