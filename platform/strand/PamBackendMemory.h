#pragma once
// In-memory packet access: keeps what is sent, injects what is received.
#include <cerrno>
#include <map>
#include <set>
#include <vector>

#include "strand/Pam.h"

namespace Strand {

class PamBackendMemory : public PamBackend {
 public:
  struct Frame {
    IntfId intfId;
    double time;
    std::vector<U8> bytes;
  };

  class MemoryEthDevPam : public EthDevPam {
   public:
    MemoryEthDevPam(PamBackendMemory* backend, IntfId intfId, Orba::String8 deviceName)
        : EthDevPam(intfId, std::move(deviceName)), backend_(backend) {}
    void doClose() override;

   protected:
    ~MemoryEthDevPam() override {
      if (backend_) backend_->pamClosed(this);
    }
    bool doSend(Pkt const& pkt) override;

   private:
    friend class PamBackendMemory;
    PamBackendMemory* backend_;
    std::size_t failStreak_ = 0;
  };

  PamBackendMemory() = default;
  ~PamBackendMemory() override;

  void doOpen(Listener* listener, IntfId intfId, Orba::String8 const& deviceName,
              PamSettings const& settings) override;
  void doCancel(Listener* listener, IntfId intfId) override;
  bool needsNoDevice() const override { return true; }

  /// While set, opens wait for `doCompleteOpens()`.
  void openDelayedIs(bool delayed) noexcept { openDelayed_ = delayed; }
  /// Completes the waiting opens in the order they were asked for.
  void doCompleteOpens();
  std::size_t opensPending() const noexcept { return pending_.size(); }
  /// Opening packet access on `intfId` fails while set.
  void refusedIs(IntfId intfId, bool refused);
  /// Every send fails with `err` while set (device gone: ENXIO).
  void sendFailsIs(bool fails, int err = ENXIO) noexcept {
    sendFails_ = fails;
    sendErrno_ = err;
  }
  /// Fault hook: sends on `intfId` fail as the kernel would refuse them with `err` (ENOBUFS,
  /// ENETDOWN, ENXIO, EMSGSIZE...) until it is 0 again. The first failure of a streak is traced
  /// (Pam/1) with the cause in words, and so is the first send that works after it.
  void sendErrorIs(IntfId intfId, int err);
  /// Sends refused so far by sendErrorIs(), over all interfaces.
  std::size_t sendErrors() const noexcept { return sendErrorCount_; }

  std::vector<Frame> const& sent() const noexcept { return sent_; }
  void sentClear() noexcept { sent_.clear(); }
  std::size_t framesOn(IntfId intfId) const;
  /// The open packet access of `intfId`, or null.
  Orba::Ptr<MemoryEthDevPam> pam(IntfId intfId) const;
  std::size_t opened() const noexcept { return open_.size(); }
  /// Queues `bytes` as received on the open packet access of `intfId`; false when none is open.
  bool doInject(IntfId intfId, std::vector<U8> const& bytes);

 private:
  struct Request {
    Listener* listener;
    IntfId intfId;
    Orba::String8 deviceName;
    PamSettings settings;
  };
  void doAnswer(Request const& r);
  void pamClosed(MemoryEthDevPam* pam);

  bool openDelayed_ = false;
  bool sendFails_ = false;
  int sendErrno_ = 0;
  std::map<IntfId, int> sendError_;
  std::size_t sendErrorCount_ = 0;
  std::vector<Request> pending_;
  std::set<IntfId> refused_;
  std::map<IntfId, MemoryEthDevPam*> open_;
  std::vector<Frame> sent_;
};

}  // namespace Strand
