#pragma once
// Packet access over Linux raw packet sockets (AF_PACKET), one socket per interface.
#include "strand/Pam.h"

namespace Orba {
class EventLoop;
}

namespace Strand {

/// Opens one AF_PACKET socket per interface, bound to the kernel device. Opens are answered
/// at once. The socket is made with protocol 0, so it takes no frame until it is bound; the
/// receive filter is attached before the bind (to ETH_P_ALL), so none slips in unfiltered.
class PamBackendLinux : public PamBackend {
 public:
  /// Interfaces the open-file limit is checked against at construction.
  static constexpr unsigned long interfacesServed = 1000;

  class LinuxEthDevPam : public EthDevPam {
   public:
    void settingsIs(PamSettings const& settings) override;
    void doClose() override;

    int fd() const noexcept { return fd_; }
    /// Frames taken off the socket but not queued (no packet to hold them, or too long).
    U64 rxDrops() const noexcept { return counters().framesDropped(); }
    /// Drains the socket; the event loop calls it when the socket is readable.
    void handleReadable();

   protected:
    ~LinuxEthDevPam() override;
    bool doSend(Pkt const& pkt) override;

   private:
    friend class PamBackendLinux;
    LinuxEthDevPam(IntfId intfId, Orba::String8 deviceName, int fd, Orba::EventLoop* loop);
    /// Applies `s` to the socket where it differs from `old`; an error text, or empty.
    Orba::String8 doApply(PamSettings const& s, PamSettings const* old);
    void doDrainAll();
    /// Stops watching and closes the socket.
    void doRelease();
    void doTraceSendFailure(int err);

    int fd_;
    Orba::EventLoop* loop_;  // where `fd_` is watched, or null
    U64 failStreak_ = 0;
    int lastErrno_ = 0;
  };

  /// `loop` watches the sockets; null: the process's loop at each open, if any (without one,
  /// nobody reads and `handleReadable()` is called by hand). Raises the soft open-file limit
  /// to the hard one.
  explicit PamBackendLinux(Orba::EventLoop* loop = nullptr);

  void doOpen(Listener* listener, IntfId intfId, Orba::String8 const& deviceName,
              PamSettings const& settings) override;
  void doCancel(Listener*, IntfId) override {}  // opens are answered at once: none is pending

  /// The soft open-file limit after the constructor raised it.
  unsigned long fdLimit() const noexcept { return fdLimit_; }

 private:
  Orba::EventLoop* const loop_;
  unsigned long fdLimit_ = 0;
};

}  // namespace Strand
