#pragma once
// The framework clock: reactors ask for one `onTime()` at a time of their choosing.
#include <limits>
#include <vector>

#include "orba/Entity.h"

namespace Orba {

/// Time in seconds, read from the monotonic system clock or set by a virtual-time driver.
/// Pending firings live in a binary heap: O(log n) per change, never a scan of all reactors.
class Clock : public Entity {
 public:
  static constexpr double never = std::numeric_limits<double>::infinity();

  enum class Mode { real, virtualTime };
  explicit Clock(Name name, Mode mode = Mode::real);

  Mode mode() const noexcept { return mode_; }
  /// Current time in seconds since the clock was made (real) or as last set (virtual).
  double now() const noexcept;
  /// Virtual time only: moves the clock to `t` (never backwards). Fires nothing by itself.
  void nowIs(double t) noexcept;

  /// Earliest requested firing time, or `never`.
  double nextTime() const noexcept;
  /// Fires, in time order, every reactor whose time has come; reactors that ask again for a
  /// time already due during this round fire in the next round. Returns how many fired.
  std::size_t doDispatch();
  std::size_t pending() const noexcept { return heap_.size(); }

  class NotifieeConst : public NotifieeOf<Clock> {
   public:
    NotifieeConst() = default;
    /// Asks for one `onTime()` once the clock reaches `t` (never: no firing; 0: at once).
    void timeMinIs(double t);
    double timeMin() const noexcept { return timeMin_; }
    virtual void onTime() {}
    void notifierIs(Ptr<Clock const> const& n) override;

   protected:
    ~NotifieeConst() override;

   private:
    friend class Clock;
    double timeMin_ = never;
    U64 armSeq_ = 0;
    std::size_t heapIndex_ = npos;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  };

  Type const& fwkType() const override { return fwkTypeStatic(); }
  static Type const& fwkTypeStatic();

 private:
  // The keys sit in the heap itself, so that sifting reads no reactor but the one it moves.
  struct Pending {
    double time;
    U64 armSeq;
    NotifieeConst* n;
  };
  void schedule(NotifieeConst* n) const;
  void unschedule(NotifieeConst* n) const;
  static bool earlier(Pending const& a, Pending const& b) noexcept {
    return a.time < b.time || (a.time == b.time && a.armSeq < b.armSeq);
  }
  void siftUp(std::size_t i) const;
  void siftDown(std::size_t i) const;
  void place(std::size_t i, Pending const& p) const noexcept {
    heap_[i] = p;
    p.n->heapIndex_ = i;
  }

  Mode const mode_;
  double const start_;
  double virtualNow_ = 0;
  mutable std::vector<Pending> heap_;
  mutable U64 armSeq_ = 0;
};

}  // namespace Orba
