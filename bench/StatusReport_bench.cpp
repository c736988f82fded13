// What `cdpd status` costs the event loop: the whole report through the generic interface, as
// the number of interfaces grows (it should grow with n log n), the same report built in the
// slices the control socket gives it (the longest slice is what one turn of the loop spends),
// and one attribute read by name.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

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
BENCHMARK(BM_StatusReport)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// The table `cdpd status` and --status-at print from a report: every cell made readable and
/// measured in display columns.
void BM_StatusText(benchmark::State& state) {
  Switch s(static_cast<std::size_t>(state.range(0)));
  host::Json const report = host::statusReport(s.h.agent(), s.h.now());
  for (auto _ : state) {
    std::string const text = host::statusText(report);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StatusText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// The report as the control socket builds it: slices of 4 ms (ControlServer::sliceBudget), the
/// first of which also reads the names. Counters: the longest slice and the slices per report.
void BM_StatusReportSliced(benchmark::State& state) {
  Switch s(static_cast<std::size_t>(state.range(0)));
  auto const budget = std::chrono::microseconds(4000);
  double longest = 0;
  double slices = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    host::StatusReportBuild build(s.h.agent(), s.h.now());
    for (bool done = false; !done;) {
      done = build.doRows(s.h.agent(), budget);
      auto const end = std::chrono::steady_clock::now();
      double const ms = std::chrono::duration<double, std::milli>(end - start).count();
      longest = std::max(longest, ms);
      start = end;
      ++slices;
    }
    std::string const text = std::move(build).text();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["longestSlice_ms"] = longest;
  state.counters["slicesPerReport"] = slices / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StatusReportSliced)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AttributeByName(benchmark::State& state) {
  Switch s(2);
  Orba::PtrInterface const& sm = *s.h.sm();
  for (auto _ : state) benchmark::DoNotOptimize(Orba::attributeValue(sm, "hostName"));
}
BENCHMARK(BM_AttributeByName);

}  // namespace
