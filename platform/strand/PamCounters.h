#pragma once
// What one packet access has done: frames and bytes sent, failures by errno, frames received.
#include <array>
#include <cstddef>
#include <memory>

#include "base/Types.h"

namespace Strand {

/// Plain counters, updated in place on every send: no allocation on the frame path. What
/// only failures and received frames fill is made with the first of them: most never have one.
class PamCounters {
 public:
  PamCounters() = default;
  PamCounters(PamCounters const& o) { *this = o; }
  PamCounters& operator=(PamCounters const& o);
  /// Distinct errno values counted one by one; further ones share `otherErrno`.
  static constexpr std::size_t errnoSlots = 6;
  static constexpr int otherErrno = -1;
  /// No send has succeeded yet.
  static constexpr double never = -1;

  struct ErrnoCount {
    int err = 0;  // 0: slot unused
    U64 count = 0;
  };

  U64 framesSent() const noexcept { return framesSent_; }
  U64 bytesSent() const noexcept { return bytesSent_; }
  /// Event-loop time of the last successful send, or `never`.
  double lastSendTime() const noexcept { return lastSendTime_; }
  U64 sendFailures() const noexcept { return rare_ ? rare_->sendFailures : 0; }
  /// Event-loop time of the last failed send, or `never`.
  double lastFailureTime() const noexcept { return rare_ ? rare_->lastFailureTime : never; }
  /// Failures per errno, in the order each errno first occurred; unused slots have err 0.
  std::array<ErrnoCount, errnoSlots> const& failuresByErrno() const noexcept;
  U64 sendFailures(int err) const noexcept;
  U64 framesReceived() const noexcept { return rare_ ? rare_->framesReceived : 0; }
  /// Frames taken off the transport but not queued (no packet to hold them, or too long).
  U64 framesDropped() const noexcept { return rare_ ? rare_->framesDropped : 0; }

  void sentIs(std::size_t bytes, double now) noexcept {
    ++framesSent_;
    bytesSent_ += bytes;
    lastSendTime_ = now;
  }
  /// `err` 0 (a transport that gave no reason) counts as EIO.
  void sendFailedIs(int err, double now = never);
  void receivedIs() { ++rare().framesReceived; }
  void droppedIs() { ++rare().framesDropped; }

 private:
  struct Rare {
    U64 sendFailures = 0;
    double lastFailureTime = never;
    std::array<ErrnoCount, errnoSlots> byErrno{};
    U64 framesReceived = 0;
    U64 framesDropped = 0;
  };
  Rare& rare();

  U64 framesSent_ = 0;
  U64 bytesSent_ = 0;
  double lastSendTime_ = never;
  std::unique_ptr<Rare> rare_;
};

}  // namespace Strand
