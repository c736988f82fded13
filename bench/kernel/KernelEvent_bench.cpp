// One link flap as the kernel reports it, at growing port counts: parse, model, translation
// to a merge patch, and the same through the state database.
#include <benchmark/benchmark.h>

#include "NetlinkBuilder.h"
#include "host/state/StateDatabase.h"
#include "host/kernel/KernelHost.h"
#include "host/kernel/KernelTranslator.h"

namespace {

// Feeds n links through the model and translator one at a time, keeping the resulting patches in
// order so that a database can be brought to the same state. The two flap messages are built here,
// outside the timing.
struct Ports {
  explicit Ports(int n) {
    for (int i = 0; i < n; ++i) {
      NetlinkBuilder b;
      // Indexes start at 2, so eth0 has the index that the flap messages below use.
      b.link({.index = i + 2, .name = "eth" + std::to_string(i)});
      host::KernelDirty dirty;
      for (auto const& m : b.parsed().messages) model.doApply(m, dirty);
      for (host::Json const& p : translator.patchesFor(dirty)) patches.push_back(p);
    }
    down.link({.index = 2, .name = "eth0", .up = false});
    up.link({.index = 2, .name = "eth0"});
  }
  // Parsing happens on each call, so it is part of the measured cost.
  std::vector<host::Json> flap(NetlinkBuilder const& b) {
    host::KernelDirty dirty;
    for (auto const& m : host::parseNetlink(b.data(), b.size()).messages) model.doApply(m, dirty);
    return translator.patchesFor(dirty);
  }

  host::KernelModel model{[](std::string const&) { return true; }};
  // Must stay declared after the model, which it is constructed from: members are initialised in
  // declaration order.
  host::KernelTranslator translator{model, host::InterfaceChooser()};
  std::vector<host::Json> patches;
  NetlinkBuilder down;
  NetlinkBuilder up;
};

void parseModelTranslate(benchmark::State& state) {
  Ports ports(static_cast<int>(state.range(0)));
  bool flip = false;
  // The ports start in the state `up` describes, so the first pass sends `down` and each later one
  // reverses the last.
  for (auto _ : state) {
    benchmark::DoNotOptimize(ports.flap((flip = !flip) ? ports.down : ports.up));
  }
}
BENCHMARK(parseModelTranslate)->Arg(100)->Arg(1000)->Arg(10000);

void throughTheStateDatabase(benchmark::State& state) {
  Ports ports(static_cast<int>(state.range(0)));
  host::StateDatabase db;
  host::StatePatcher patcher;
  // The database must know the ports before the first flap patch arrives.
  for (host::Json const& p : ports.patches) patcher.doPatchWhole(db, host::Json(p));
  bool flip = false;
  for (auto _ : state) {
    for (host::Json& p : ports.flap((flip = !flip) ? ports.down : ports.up)) patcher.doPatchWhole(db, std::move(p));
  }
}
BENCHMARK(throughTheStateDatabase)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
