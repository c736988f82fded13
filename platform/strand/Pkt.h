#pragma once
// Platform packets and the process-wide packet manager.
#include <cstddef>

#include "orba/Ptr.h"

namespace Strand {

class PktManager;

/// A packet buffer from the packet manager; back to its pool when the last reference goes.
/// Data grows at the front (`newSharedHeadData`) into a fixed buffer and shrinks at the tail.
class Pkt : public Orba::PtrInterface {
 public:
  static constexpr std::size_t capacity = 2048;

  U8* data() noexcept { return buf_ + start_; }
  U8 const* data() const noexcept { return buf_ + start_; }
  std::size_t len() const noexcept { return len_; }

  /// Adds `n` writable bytes at the front of the data; returns them, or null when no room.
  U8* newSharedHeadData(std::size_t n) noexcept {
    if (n > start_) return nullptr;
    start_ -= n;
    len_ += n;
    return buf_ + start_;
  }
  /// Removes `n` bytes from the end of the data (all of it when `n` exceeds the length).
  void delSharedTailData(std::size_t n) noexcept { len_ = n > len_ ? 0 : len_ - n; }
  /// Replaces the data with a copy of `len` bytes (frames that arrive); false when too long.
  bool dataIs(U8 const* bytes, std::size_t len) noexcept;

  void zeroReferencesIs(bool zero) override;

 private:
  friend class PktManager;
  explicit Pkt(PktManager* manager) noexcept : manager_(manager) {}
  ~Pkt() override = default;
  void reset() noexcept {
    start_ = capacity;
    len_ = 0;
  }

  PktManager* const manager_;
  Pkt* nextFree_ = nullptr;  // in the manager's pool
  std::size_t start_ = capacity;
  std::size_t len_ = 0;
  alignas(8) U8 buf_[capacity];
};

/// Hands out packets from a pool, so that sending allocates nothing in steady state.
class PktManager : public Orba::PtrInterface {
 public:
  PktManager() = default;

  /// A new empty packet, or null when none can be had. Inline: it is on every frame's path.
  Orba::Ptr<Pkt> newPkt() {
    Pkt* const p = free_;
    if (p == nullptr || refuseNext_ != 0 || inUse_ >= limit_) return newPktSlow();
    free_ = p->nextFree_;
    return handedOut(p);
  }

  /// Test and fault hook: the next `n` requests are refused.
  void refuseNextIs(std::size_t n) noexcept { refuseNext_ = n; }
  /// At most this many packets in use at once (default: unlimited).
  void limitIs(std::size_t n) noexcept { limit_ = n; }
  std::size_t inUse() const noexcept { return inUse_; }
  std::size_t allocated() const noexcept { return allocated_; }
  std::size_t refused() const noexcept { return refused_; }

 private:
  friend class Pkt;
  ~PktManager() override;
  Orba::Ptr<Pkt> newPktSlow();
  Orba::Ptr<Pkt> handedOut(Pkt* p) noexcept {
    p->reset();
    ++inUse_;
    newRef();  // every packet in use keeps its manager
    return Orba::Ptr<Pkt>(p);
  }
  void pktReleased(Pkt* p) noexcept {
    p->nextFree_ = free_;
    free_ = p;
    --inUse_;
    delRef();
  }

  Pkt* free_ = nullptr;  // the pool, last released first: its buffer is the likeliest in cache
  std::size_t refuseNext_ = 0;
  std::size_t limit_ = static_cast<std::size_t>(-1);
  std::size_t inUse_ = 0;
  std::size_t allocated_ = 0;
  std::size_t refused_ = 0;
};

/// The process-wide packet manager.
Orba::Ptr<PktManager> globalPktManager();

}  // namespace Strand
