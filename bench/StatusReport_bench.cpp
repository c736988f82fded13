// What `cdpd status` costs the event loop: the whole report through the generic interface, as
// the number of interfaces grows (it should grow with n log n), and one attribute read by name.
#include <benchmark/benchmark.h>

#include "harness/AgentHarness.h"
#include "host/control/StatusReport.h"
#include "orba/Description.h"

namespace {

/// n Ethernet interfaces, every other one enabled and sending.
struct Switch {
  explicit Switch(std::size_t n) {
    h.identity();
    for (std::size_t i = 0; i < n; ++i) {
      std::string const name = "Ethernet" + std::to_string(i + 1);
      h.addPhy(name);
      if (i % 2 == 0) h.enable(name);
    }
    h.start();
    h.advance(1);
  }
  Harness::AgentHarness h;
};

void BM_StatusReport(benchmark::State& state) {
  Switch s(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string const text = host::statusReport(s.h.agent(), s.h.now()).dump();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_StatusReport)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_AttributeByName(benchmark::State& state) {
  Switch s(2);
  Orba::PtrInterface const& sm = *s.h.sm();
  for (auto _ : state) benchmark::DoNotOptimize(Orba::attributeValue(sm, "hostName"));
}
BENCHMARK(BM_AttributeByName);

}  // namespace
