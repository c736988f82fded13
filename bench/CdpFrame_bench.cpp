// Building the worked-example frame into a pooled packet, with its level-8 traces off and on,
// beside the same frame written straight through as a C program would, for the ratio: once
// doing the work the builder must (values read through the source on every frame, texts cut at
// NUL, the budget checked, the device address looked at, the whole sum), once bare.
// Counts heap allocations by replacing operator new in this binary; with traces off a frame
// must make none, else the benchmark reports an error.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CdpFrameExample.h"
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

CdpFrameFields example() { return exampleFrameFields(); }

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

// A switch's ports in turn, as the transmitters send: each frame another Port-ID and source
// address (every parity of Port-ID length), the same identity.
void BM_BuildFrame_TracesOffPortsInTurn(benchmark::State& state) {
  std::vector<CdpFrameFields> ports(1024, example());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    ports[i].port = "Ethernet" + std::to_string(i / 48 + 1) + "/" + std::to_string(i % 48 + 1);
    ports[i].src = Strand::EthAddr(0x02, 0, 0, 0, static_cast<U8>(i >> 8), static_cast<U8>(i));
  }
  cdpTrace().levelsEnabledIs(0, 1);
  Orba::Ptr<Strand::PktManager> const manager = Strand::globalPktManager();
  manager->newPkt();
  std::size_t const before = heapAllocations;
  std::size_t next = 0;
  for (auto _ : state) {
    Orba::Ptr<Strand::Pkt> pkt = manager->newPkt();
    U16 const cdpLen = doBuildCdpFrame(*pkt, ports[next]);
    next = (next + 1) % ports.size();
    benchmark::DoNotOptimize(cdpLen);
    benchmark::DoNotOptimize(pkt->data());
  }
  if (heapAllocations != before) state.SkipWithError("heap allocation per frame");
}

// Texts over the budget: the stack path and the level-1 record it always writes.
void BM_BuildFrame_Shortened(benchmark::State& state) {
  CdpFrameFields f = example();
  f.software = std::string(600, 's');
  buildFrames(state, f, false, false);
}

void putTlv(U8*& p, U16 type, char const* value, std::size_t n) {
  p[0] = static_cast<U8>(type >> 8);
  p[1] = static_cast<U8>(type);
  p[2] = static_cast<U8>((n + 4) >> 8);
  p[3] = static_cast<U8>(n + 4);
  std::memcpy(p + 4, value, n);
  p += 4 + n;
}

constexpr U8 kHead[22] = {0x01, 0x00, 0x0C, 0xCC, 0xCC, 0xCC, 0, 0, 0, 0, 0,
                          0,    0,    0,    0xAA, 0xAA, 0x03, 0, 0, 0x0C, 0x20, 0x00};
constexpr U8 kOneIpv4[] = {0x00, 0x16, 0x00, 0x11, 0, 0, 0, 1, 1, 1, 0xCC, 0, 4};

U16 finishFrame(Strand::Pkt& pkt, U8* frame, U8* cdp, U8* p, Strand::IpAddr management) {
  std::memcpy(p, kOneIpv4, sizeof kOneIpv4);
  U32 const ip = management.value();
  std::memcpy(p + sizeof kOneIpv4, &ip, 4);
  p += sizeof kOneIpv4 + 4;
  auto const cdpLen = static_cast<U16>(p - cdp);
  U16 const sum = cdpChecksum(cdp, cdpLen);
  cdp[2] = static_cast<U8>(sum >> 8);
  cdp[3] = static_cast<U8>(sum);
  frame[12] = static_cast<U8>((cdpLen + 8) >> 8);
  frame[13] = static_cast<U8>(cdpLen + 8);
  pkt.delSharedTailData(512 - sizeof kHead - cdpLen);
  return cdpLen;
}

// The CDP header after the Ethernet and LLC head: version 2, hold time 90, the sum left open.
U8* cdpHeader(U8* frame) {
  U8* const cdp = frame + sizeof kHead;
  cdp[0] = 2;
  cdp[1] = 90;
  cdp[2] = cdp[3] = 0;
  return cdp;
}

std::size_t upToNul(std::string const& s) {
  auto const* nul = static_cast<char const*>(std::memchr(s.data(), 0, s.size()));
  return nul ? static_cast<std::size_t>(nul - s.data()) : s.size();
}

// The yardstick: the same work as the builder's, written straight through. Literal headers;
// every value read through the source on every frame, each text used before the next is asked
// for; texts cut at NUL; the device text made again only when its address changes; the budget
// checked (a frame over it is not built: this one never is); the whole sum.
U16 buildStraightLine(Strand::Pkt& pkt, CdpFrameSource& source) {
  static Strand::EthAddr lastDevice;
  static char device[18] = "00:00:00:00:00:00";
  U8* const frame = pkt.newSharedHeadData(512);
  if (frame == nullptr) return 0;
  std::memcpy(frame, kHead, sizeof kHead);
  std::memcpy(frame + 6, source.srcAddr().data(), 6);
  Strand::EthAddr const& deviceAddr = source.deviceAddr();
  if (!(deviceAddr == lastDevice)) {
    deviceAddr.stringValueTo(device);
    lastDevice = deviceAddr;
  }
  U8* const cdp = cdpHeader(frame);
  U8* p = cdp + 4;
  putTlv(p, 0x0001, device, 17);
  std::size_t total = 17;
  std::string const& port = source.portId();
  std::size_t n = upToNul(port);
  if ((total += n) > cdpTextBudget) return 0;
  putTlv(p, 0x0003, port.data(), n);
  std::string const& software = source.softwareVersion();
  n = upToNul(software);
  if ((total += n) > cdpTextBudget) return 0;
  putTlv(p, 0x0005, software.data(), n);
  putTlv(p, 0x0006, "Norvik", 6);
  std::string const& host = source.hostName();
  n = upToNul(host);
  if ((total += n) > cdpTextBudget) return 0;
  putTlv(p, 0x0014, host.data(), n);
  return finishFrame(pkt, frame, cdp, p, source.managementAddr());
}

// Last round's yardstick: the texts made once, no source, no NUL, no budget.
U16 buildStraightLineBare(Strand::Pkt& pkt, CdpFrameFields const& f, char const (&device)[18]) {
  U8* const frame = pkt.newSharedHeadData(512);
  std::memcpy(frame, kHead, sizeof kHead);
  std::memcpy(frame + 6, f.src.data(), 6);
  U8* const cdp = cdpHeader(frame);
  U8* p = cdp + 4;
  putTlv(p, 0x0001, device, 17);
  putTlv(p, 0x0003, f.port.data(), f.port.size());
  putTlv(p, 0x0005, f.software.data(), f.software.size());
  putTlv(p, 0x0006, "Norvik", 6);
  putTlv(p, 0x0014, f.host.data(), f.host.size());
  return finishFrame(pkt, frame, cdp, p, f.management);
}

template <class Build>
void straightLine(benchmark::State& state, Build build) {
  CdpFrameFields fields = example();
  Orba::Ptr<Strand::PktManager> const manager = Strand::globalPktManager();
  {
    Orba::Ptr<Strand::Pkt> const ours = manager->newPkt(), straight = manager->newPkt();
    doBuildCdpFrame(*ours, fields);
    build(*straight, fields);
    if (ours->len() != straight->len() || std::memcmp(ours->data(), straight->data(), ours->len()) != 0) {
      state.SkipWithError("not the frame the builder makes");
    }
  }
  for (auto _ : state) {
    Orba::Ptr<Strand::Pkt> pkt = manager->newPkt();
    U16 const cdpLen = build(*pkt, fields);
    benchmark::DoNotOptimize(cdpLen);
    benchmark::DoNotOptimize(pkt->data());
  }
}

void BM_BuildFrame_StraightLine(benchmark::State& state) {
  straightLine(state, [](Strand::Pkt& pkt, CdpFrameFields& f) { return buildStraightLine(pkt, f); });
}

void BM_BuildFrame_StraightLineBare(benchmark::State& state) {
  char device[18];
  example().device.stringValueTo(device);
  straightLine(state, [&](Strand::Pkt& pkt, CdpFrameFields& f) { return buildStraightLineBare(pkt, f, device); });
}

BENCHMARK(BM_BuildFrame_StraightLine);
BENCHMARK(BM_BuildFrame_StraightLineBare);
BENCHMARK(BM_BuildFrame_TracesOff);
BENCHMARK(BM_BuildFrame_TracesOffPortsInTurn);
BENCHMARK(BM_BuildFrame_TracesOn);
BENCHMARK(BM_BuildFrame_Shortened);

}  // namespace
