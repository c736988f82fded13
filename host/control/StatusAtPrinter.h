#pragma once
// `--status-at T,...`: the status table printed when the event-loop clock reaches each time.
#include <functional>
#include <vector>

#include "orba/Clock.h"

namespace host {

class StatusAtPrinter : public Orba::Clock::NotifieeConst {
 public:
  /// Calls `print(T)` once for each of `times` (sorted here), after everything else the clock
  /// fires at T, so that the table shows the state that T ends with.
  StatusAtPrinter(std::vector<double> times, Orba::Ptr<Orba::Clock const> const& clock,
                  std::function<void(double)> print);
  void onTime() override;
  /// Prints the times not yet printed up to `end` (the end of virtual time, where the clock
  /// stops without firing what is due just after).
  void doPrintUpTo(double end);

 private:
  ~StatusAtPrinter() override = default;
  void doArm();

  std::vector<double> times_;
  std::function<void(double)> const print_;
  std::size_t next_ = 0;
};

}  // namespace host
