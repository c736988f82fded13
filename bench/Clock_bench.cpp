// The clock's cost per firing as the number of waiting reactors grows: it should grow with
// log n, not with n.
#include <benchmark/benchmark.h>

#include <vector>

#include "orba/Clock.h"

namespace {

class Periodic : public Orba::Clock::NotifieeConst {
 public:
  void onTime() override { timeMinIs(notifier()->now() + 30); }
};

void BM_ClockFiring(benchmark::State& state) {
  Orba::Ptr<Orba::Clock> clock(new Orba::Clock("bench", Orba::Clock::Mode::virtualTime));
  std::vector<Orba::Ptr<Periodic>> reactors;
  auto const n = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < n; ++i) {
    reactors.emplace_back(new Periodic);
    reactors.back()->notifierIs(clock);
    reactors.back()->hasNotificationActiveIs(true);
    reactors.back()->timeMinIs(30.0 * static_cast<double>(i) / static_cast<double>(n));
  }
  std::size_t fired = 0;
  for (auto _ : state) {
    clock->nowIs(clock->nextTime());
    fired += clock->doDispatch();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(fired));
}
BENCHMARK(BM_ClockFiring)->RangeMultiplier(10)->Range(10, 100000);

}  // namespace
