#pragma once
// Packet access: raw send and receive on one interface.
#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

#include "orba/Entity.h"
#include "base/IntfId.h"
#include "strand/PamCounters.h"
#include "strand/Pkt.h"

namespace Strand {

/// Packet access of any kind.
class Pam : public Orba::Entity {
 public:
  explicit Pam(Orba::Name name) : Entity(std::move(name)) {}
  /// Frames waiting to be taken.
  virtual U32 readableCount() const = 0;
  /// Takes one waiting frame, or gives null.
  virtual Orba::Ptr<Pkt> rxPkt() = 0;
  /// Sends `pkt`; true when it was handed to the device (or queued by the backend to be
  /// handed over at the end of this loop turn, which then counts how that went).
  virtual bool txPkt(Orba::Ptr<Pkt> const& pkt) = 0;

  Orba::Type const& fwkType() const override { return fwkTypeStatic(); }
  static Orba::Type const& fwkTypeStatic();
  static Orba::TypeDescription fwkDescription();
};

/// One instruction of a classic socket filter, laid out as the kernel's `struct sock_filter`.
struct SockFilter {
  U16 code;
  U8 jt;
  U8 jf;
  U32 k;
};
/// A classic socket-filter program: count, then the instructions.
struct SockFprog {
  U16 len;
  SockFilter const* filter;
};

/// The instructions of a socket filter, shared by its copies: every packet access of a manager
/// holds the same program, so an open costs no copy of it.
class SockFilterProgram {
 public:
  SockFilterProgram() = default;
  SockFilterProgram(std::vector<SockFilter> insns)
      : insns_(insns.empty() ? nullptr : std::make_shared<std::vector<SockFilter> const>(std::move(insns))) {}
  SockFilterProgram(std::initializer_list<SockFilter> insns) : SockFilterProgram(std::vector<SockFilter>(insns)) {}

  bool empty() const noexcept { return size() == 0; }
  std::size_t size() const noexcept { return insns_ ? insns_->size() : 0; }
  SockFilter const* data() const noexcept { return insns_ ? insns_->data() : nullptr; }
  SockFilter const& operator[](std::size_t i) const noexcept { return (*insns_)[i]; }
  SockFilter const* begin() const noexcept { return data(); }
  SockFilter const* end() const noexcept { return data() + size(); }
  void assign(SockFilter const* first, SockFilter const* last) { *this = std::vector<SockFilter>(first, last); }

 private:
  std::shared_ptr<std::vector<SockFilter> const> insns_;
};

/// Settings applied to packet access when opened and whenever they change.
struct PamSettings {
  SockFilterProgram filter;  // empty: accept everything
  bool hasFilter = false;
  int sockPrio = 0;
  bool ignoreOutgoing = false;
};

/// Packet access on an Ethernet device. Backends derive from it for their transport.
class EthDevPam : public Pam {
 public:
  EthDevPam(IntfId intfId, Orba::String8 deviceName);

  IntfId intfId() const noexcept { return intfId_; }
  Orba::String8 const& deviceName() const noexcept { return deviceName_; }

  U32 readableCount() const override { return rxQueue_ ? static_cast<U32>(rxQueue_->size()) : 0; }
  Orba::Ptr<Pkt> rxPkt() override;
  bool txPkt(Orba::Ptr<Pkt> const& pkt) final;

  /// A frame arrived: queue it and tell the reactors.
  void rxPktEnqueue(Orba::Ptr<Pkt> const& pkt);
  /// The manager changed a setting; a backend applies it to its transport.
  virtual void settingsIs(PamSettings const& settings) { settings_ = settings; }
  PamSettings const& settings() const noexcept { return settings_; }
  /// Closes the transport; no more frames are sent or received. Tells the reactors once.
  virtual void doClose();
  bool closed() const noexcept { return closed_; }
  /// A backend found the device again as a new one; tells the reactors.
  void deviceRenewed();

  U64 txCount() const noexcept { return counters_.framesSent(); }
  U64 txErrors() const noexcept { return counters_.sendFailures(); }
  PamCounters const& counters() const noexcept { return counters_; }

  class Notifiee : public Orba::NotifieeOf<EthDevPam, EthDevPam> {
   public:
    virtual void onReadableCount() {}
    /// The access closed: whoever listens beside it on the same device can stop.
    virtual void onClosed() {}
    /// The device went and another one came under its name, which the access now uses:
    /// whoever listens beside it on the old device moves over.
    virtual void onDeviceRenewed() {}
  };

  Orba::Type const& fwkType() const override { return fwkTypeStatic(); }
  static Orba::Type const& fwkTypeStatic();
  static Orba::TypeDescription fwkDescription();

 protected:
  /// Hands the frame to the transport; false when it could not be sent, after
  /// `sendErrnoIs` with the reason where the transport gives one.
  virtual bool doSend(Pkt const& pkt) = 0;
  void sendErrnoIs(int err) noexcept { sendErrno_ = err; }
  /// Said by a `doSend` that queued the frame: it is counted by `queuedSendDoneIs` once the
  /// backend has handed it over, with 0 or the errno of the failure.
  void sendQueuedIs() noexcept { sendQueued_ = true; }
  void queuedSendDoneIs(std::size_t bytes, int err);
  /// A frame was taken off the transport but could not be queued.
  void rxDroppedIs() { counters_.droppedIs(); }

 private:
  IntfId const intfId_;
  Orba::String8 const deviceName_;
  PamSettings settings_;
  std::unique_ptr<std::deque<Orba::Ptr<Pkt>>> rxQueue_;  // made with the first frame: most never receive
  bool closed_ = false;
  bool sendQueued_ = false;
  PamCounters counters_;
  int sendErrno_ = 0;
};

/// Opens packet access. One per process (`pamBackend()`); the host picks raw sockets or a
/// pcap file, tests an in-memory one.
class PamBackend {
 public:
  class Listener {
   public:
    virtual void pamOpened(Orba::Ptr<EthDevPam> const& pam) = 0;
    virtual void pamOpenFailed(IntfId intfId, Orba::String8 const& reason) = 0;

   protected:
    ~Listener() = default;
  };
  virtual ~PamBackend() = default;
  /// Opens packet access on `deviceName` for `intfId`; answers `listener` now or later.
  virtual void doOpen(Listener* listener, IntfId intfId, Orba::String8 const& deviceName,
                      PamSettings const& settings) = 0;
  /// An open still under way is no longer wanted; the listener must not be called for it.
  virtual void doCancel(Listener* listener, IntfId intfId) = 0;
  /// True when `deviceName` may be empty (no kernel device is needed).
  virtual bool needsNoDevice() const { return false; }
};

/// The process's backend; an in-memory one until another is set.
PamBackend& pamBackend();
void pamBackendIs(PamBackend* backend);

}  // namespace Strand
