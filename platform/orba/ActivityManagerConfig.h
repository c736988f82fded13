#pragma once
// The activity manager configuration: the process's event-loop clock.
#include "orba/Clock.h"

namespace Orba {

/// Process-wide singleton (see `Entity::singletonIs`); made on demand with a real-time clock.
class ActivityManagerConfig : public Entity {
 public:
  explicit ActivityManagerConfig(Clock::Mode mode = Clock::Mode::real);

  Ptr<Clock> const& clock() const noexcept { return clock_; }

  /// Makes the singleton with a clock of `mode`, replacing any earlier one.
  static Ptr<ActivityManagerConfig> singletonIs(Clock::Mode mode);
  /// The singleton, made with a real-time clock when there is none yet.
  static Ptr<ActivityManagerConfig> singleton();

  Type const& fwkType() const override { return fwkTypeStatic(); }
  static Type const& fwkTypeStatic();
  static TypeDescription fwkDescription();

 private:
  Ptr<Clock> const clock_;
};

}  // namespace Orba
