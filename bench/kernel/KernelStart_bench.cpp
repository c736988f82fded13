// Kernel-mode start-up without the kernel, at growing port counts: a dump of veth ports (as
// the kernel gives them, already parsed) through the model, its translation to merge patches,
// the same into a fresh state database, and the start lines; what KernelHost's start does
// between the dump's last read and the agent's start.
#include <benchmark/benchmark.h>

#include <sstream>

#include "NetlinkBuilder.h"
#include "host/kernel/KernelFeedback.h"
#include "host/kernel/KernelHost.h"
#include "host/kernel/KernelTranslator.h"
#include "host/state/StateDatabase.h"

namespace {

std::vector<host::NetlinkMessage> dumpOf(int ports) {
  std::vector<host::NetlinkMessage> out;
  for (int i = 0; i < ports;) {
    NetlinkBuilder b;
    for (int k = 0; k < 200 && i < ports; ++k, ++i) {
      host::MacBytes const mac{0x02, 0, static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 8),
                               static_cast<std::uint8_t>(i), 1};
      b.link({.index = i + 2, .name = "t" + std::to_string(i), .kind = "veth", .mac = mac});
    }
    for (auto& m : b.parsed().messages) out.push_back(std::move(m));
  }
  return out;
}

struct Start {
  host::KernelModel model{[](std::string const&) { return false; }};
  host::KernelTranslator translator{model, host::InterfaceChooser("t*")};
  host::KernelDirty dirty;
};

/// Times `work` on a fresh start of the given size, leaving its teardown out.
template <class Work>
void timeStarts(benchmark::State& state, Work const& work) {
  auto const dump = dumpOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto s = std::make_unique<Start>();
    auto db = std::make_unique<host::StateDatabase>();
    for (auto const& m : dump) s->model.doApply(m, s->dirty);
    work(*s, *db);
    state.PauseTiming();
    db.reset();
    s.reset();
    state.ResumeTiming();
  }
}

void startModel(benchmark::State& state) {
  timeStarts(state, [](Start& s, host::StateDatabase&) { benchmark::DoNotOptimize(s.dirty); });
}
BENCHMARK(startModel)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void startTranslation(benchmark::State& state) {
  timeStarts(state, [](Start& s, host::StateDatabase&) { benchmark::DoNotOptimize(s.translator.patchesFor(s.dirty)); });
}
BENCHMARK(startTranslation)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void startStateDatabase(benchmark::State& state) {
  host::StatePatcher patcher;
  timeStarts(state, [&](Start& s, host::StateDatabase& db) {
    for (host::Json& p : s.translator.patchesFor(s.dirty)) patcher.doPatchWhole(db, std::move(p));
  });
}
BENCHMARK(startStateDatabase)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

void startLines(benchmark::State& state) {
  auto const dump = dumpOf(static_cast<int>(state.range(0)));
  Start s;
  for (auto const& m : dump) s.model.doApply(m, s.dirty);
  for (auto _ : state) {
    std::ostringstream out;
    host::KernelFeedback feedback(s.model, s.translator.chooser(), out);
    feedback.doReport(s.dirty);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(startLines)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

