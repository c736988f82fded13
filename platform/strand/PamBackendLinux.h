#pragma once
// Packet access over Linux raw packet sockets (AF_PACKET).
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <map>
#include <vector>

#include "orba/Clock.h"
#include "strand/Pam.h"

namespace Orba {
class EventLoop;
}

namespace Strand {

/// Sends through one unbound packet socket per socket priority, shared by every interface and
/// addressed by interface index: such a socket registers no receive hook, so it costs the
/// kernel nothing per interface and closes at once. Packet access whose filter can accept a
/// frame also gets a receive socket of its own, bound to the device, which then sends too (so
/// that it does not see its own frames). That socket is made at the end of the loop turn of
/// the open, so that settings given in the same turn (an accept-nothing filter) cost none; the
/// filter is attached before the bind, so no frame slips in unfiltered.
///
/// Frames for the shared sockets are queued and sent at the end of the loop turn with
/// sendmmsg, device by device in the order of the kernel's index hash, so that a burst (every
/// interface's first frame) costs one system call per thousand frames and the kernel's device
/// lookups stay in cache; each frame is counted once it has been handed over.
///
/// A device deleted and made again under its name is found again by name on the next send
/// that fails for want of the device. Opens that fail for want of descriptors or memory are
/// retried every second until they succeed or are cancelled.
class PamBackendLinux : public PamBackend {
 public:
  /// Seconds between retries of opens that failed for want of resources.
  static constexpr double retryInterval = 1.0;

  class SendSockets;

  class LinuxEthDevPam : public EthDevPam {
   public:
    void settingsIs(PamSettings const& settings) override;
    void doClose() override;

    /// The receive socket, or -1 while there is none.
    int fd() const noexcept { return fd_; }
    /// The socket frames are sent through: the receive socket or the shared one.
    int sendFd() const noexcept;
    int ifindex() const noexcept { return ifindex_; }
    /// Frames taken off the socket but not queued (no packet to hold them, or too long).
    U64 rxDrops() const noexcept { return counters().framesDropped(); }
    /// Drains the socket; the event loop calls it when the socket is readable.
    void handleReadable();

   protected:
    ~LinuxEthDevPam() override;
    bool doSend(Pkt const& pkt) override;

   private:
    friend class PamBackendLinux;
    LinuxEthDevPam(PamBackendLinux* backend, IntfId intfId, Orba::String8 deviceName, int ifindex);
    /// Makes, sets up and binds the receive socket; an error text, or empty.
    Orba::String8 doOpenSocket();
    /// Applies `s` to the receive socket where it differs from `old`; an error text, or empty.
    Orba::String8 doApply(PamSettings const& s, PamSettings const* old);
    Orba::String8 doBind();
    void doDrainAll();
    /// Stops watching and closes the receive socket.
    void doRelease();
    /// The device is gone: looks its name up again; true when it is back under a new index.
    bool doFindDeviceAgain();
    bool doSendOnce(U8 const* data, std::size_t len, int* err);
    /// A frame queued for `ifindex` went out (`err` 0) or failed.
    void doQueuedSendDone(U8 const* data, std::size_t len, int ifindex, int err);
    void doSendSucceeded();
    void doTraceSendFailure(int err);

    PamBackendLinux* backend_;  // null once closed or once the backend is gone
    Orba::Ptr<SendSockets> sendSockets_;
    int ifindex_;
    int fd_ = -1;
    bool socketWanted_ = false;  // a receive socket is to be made at the turn end
    Orba::EventLoop* loop_ = nullptr;  // where `fd_` is watched, or null
    U64 failStreak_ = 0;
  };

  /// `loop` watches the sockets; null: the process's loop at construction, if any (without
  /// one, nobody reads, `handleReadable()` is called by hand and receive sockets are made at
  /// once). Raises the soft open-file limit to the hard one; only receiving access needs a
  /// descriptor of its own, and a shortage is traced when it happens.
  explicit PamBackendLinux(Orba::EventLoop* loop = nullptr);
  ~PamBackendLinux() override;
  PamBackendLinux(PamBackendLinux const&) = delete;
  PamBackendLinux& operator=(PamBackendLinux const&) = delete;

  void doOpen(Listener* listener, IntfId intfId, Orba::String8 const& deviceName,
              PamSettings const& settings) override;
  void doCancel(Listener* listener, IntfId intfId) override;

  /// The soft open-file limit after the constructor raised it.
  unsigned long fdLimit() const noexcept { return fdLimit_; }
  /// Opens waiting for a retry.
  std::size_t retriesPending() const noexcept { return retries_.size(); }
  /// Retries the waiting opens and receive sockets now.
  void doRetry();
  /// Frames queued for the end of the loop turn.
  std::size_t sendsQueued() const noexcept { return queued_.size(); }
  /// Sends the queued frames now; the end of each loop turn does it.
  void doFlushSends();

 private:
  struct Retry {
    Listener* listener;
    IntfId intfId;
    Orba::String8 deviceName;
    PamSettings settings;
  };
  class RetryTimer;
  struct QueuedSend {
    Orba::Ptr<LinuxEthDevPam> pam;
    std::size_t offset;  // in `queuedBytes_`
    std::size_t len;
    int ifindex;
    int prio;
  };
  void doQueueSend(LinuxEthDevPam* pam, Pkt const& pkt);
  /// Sends `queued_[order_[first..last)]`, all of one priority, through `fd`.
  void doSendBatch(int fd, std::size_t first, std::size_t last);
  /// Opens at once; false when it failed for want of resources and is worth a retry.
  bool doTryOpen(Retry const& r);
  void doMakeWantedSockets();
  void doArmRetry();
  Orba::String8 resourceText(int err) const;

  Orba::EventLoop* const loop_;
  unsigned long fdLimit_ = 0;
  Orba::Ptr<SendSockets> sendSockets_;
  std::vector<Retry> retries_;
  bool retryTraced_ = false;
  std::map<U64, LinuxEthDevPam*> socketsWanted_;  // by serial: made in open order
  std::map<U64, LinuxEthDevPam*> live_;           // open packet access, by serial
  Orba::Ptr<RetryTimer> retryTimer_;
  static constexpr std::size_t sendCallMax = 1024;  // UIO_MAXIOV: the most one sendmmsg takes
  // Kept between turns, so that steady sending allocates nothing.
  std::vector<QueuedSend> queued_;
  std::vector<U8> queuedBytes_;
  std::vector<U32> order_;
  std::array<struct mmsghdr, sendCallMax> msgs_{};
  std::array<struct iovec, sendCallMax> iovs_{};
  std::array<struct sockaddr_ll, sendCallMax> addrs_{};
  U64 turnEndHook_ = 0;
};

}  // namespace Strand
