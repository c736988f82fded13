// Building the worked-example frame into a pooled packet, with its level-8 traces off and on.
// Counts heap allocations by replacing operator new in this binary; with traces off a frame
// must make none, else the benchmark reports an error.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>

#include "trace/CdpTrace.h"
#include "strand/Pkt.h"
#include "tx/wire/CdpFrame.h"

namespace {
std::size_t heapAllocations = 0;
}  // namespace

// GCC sees these malloc and free through the replacements and calls them mismatched.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  ++heapAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace Cdp::Agent;

class DiscardSink : public Orba::TraceSink {
 public:
  void record(Orba::TraceRecord const& r) override { benchmark::DoNotOptimize(r.message.data()); }
};

CdpFrameFields example() {
  CdpFrameFields f;
  f.src = f.device = Strand::EthAddr(0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
  f.port = "Ethernet1";
  f.software = "1.0";
  f.host = "sw1";
  f.management = *Strand::IpAddr::parse("10.0.0.1");
  return f;
}

void buildFrames(benchmark::State& state, CdpFrameFields fields, bool level8, bool mustNotAllocate) {
  DiscardSink sink;
  Orba::traceSinkIs(&sink);
  cdpTrace().levelsEnabledIs(0, 1);
  cdpTrace().levelEnabledIs(8, level8);
  Orba::Ptr<Strand::PktManager> const manager = Strand::globalPktManager();
  manager->newPkt();  // fills the pool before counting

  std::size_t const before = heapAllocations;
  for (auto _ : state) {
    Orba::Ptr<Strand::Pkt> pkt = manager->newPkt();
    U16 const cdpLen = doBuildCdpFrame(*pkt, fields);
    benchmark::DoNotOptimize(cdpLen);
    benchmark::DoNotOptimize(pkt->data());
  }
  double const perFrame =
      double(heapAllocations - before) / double(state.iterations() ? state.iterations() : 1);

  cdpTrace().levelsEnabledIs(0, 1);
  Orba::traceSinkIs(nullptr);
  state.counters["allocs/frame"] = perFrame;
  if (mustNotAllocate && perFrame > 0) state.SkipWithError("heap allocation per frame");
}

void BM_BuildFrame_TracesOff(benchmark::State& state) { buildFrames(state, example(), false, true); }
void BM_BuildFrame_TracesOn(benchmark::State& state) { buildFrames(state, example(), true, false); }

// Texts over the budget: the stack path and the level-1 record it always writes.
void BM_BuildFrame_Shortened(benchmark::State& state) {
  CdpFrameFields f = example();
  f.software = std::string(600, 's');
  buildFrames(state, f, false, false);
}

BENCHMARK(BM_BuildFrame_TracesOff);
BENCHMARK(BM_BuildFrame_TracesOn);
BENCHMARK(BM_BuildFrame_Shortened);

}  // namespace
