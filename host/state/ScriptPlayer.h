#pragma once
// Applies a script's steps when the event-loop clock reaches their times.
#include <functional>

#include "host/state/Script.h"
#include "orba/Clock.h"

namespace host {

class ScriptPlayer : public Orba::Clock::NotifieeConst {
 public:
  using Apply = std::function<void(Script::Step const&)>;

  /// Plays `script` (which must outlive the player) on `clock`, from its first step on.
  ScriptPlayer(Script const& script, Orba::Ptr<Orba::Clock const> const& clock, Apply apply);

  /// Applies every step whose time has come, in script order, then waits for the next.
  void onTime() override;

 private:
  ~ScriptPlayer() override = default;
  void doArm();

  Script const& script_;
  Apply const apply_;
  std::size_t next_ = 0;
};

}  // namespace host
