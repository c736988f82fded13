/*
 * Sets the clock's wake-up to the time of the next unplayed step, and after each wake-up sets it
 * again until the script runs out.
 */
#include "host/state/ScriptPlayer.h"

namespace host {

ScriptPlayer::ScriptPlayer(Script const& script, Orba::Ptr<Orba::Clock const> const& clock, Apply apply)
    : script_(script), apply_(std::move(apply)) {
  notifierIs(clock);
  hasNotificationActiveIs(true);
  doArm();
}

void ScriptPlayer::onTime() {
  double const now = notifier()->now();
  auto const& steps = script_.steps();
  while (next_ < steps.size() && steps[next_].at <= now) apply_(steps[next_++]);
  doArm();
}

void ScriptPlayer::doArm() {
  // Past the last step nothing is left to wake for.
  timeMinIs(next_ < script_.steps().size() ? script_.steps()[next_].at : Orba::Clock::never);
}

}  // namespace host
