// A neighbour's frame decoded and its entry replaced, in a table of 1 to 10^4 neighbours; what
// 10^4 neighbours hold in memory; and `cdpd neighbors`' table of them as text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "host/neighbors/CdpDecoder.h"
#include "host/neighbors/NeighborReport.h"
#include "host/neighbors/NeighborTable.h"

namespace {

using Bytes = std::vector<U8>;

void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<U8>(v >> 8));
  b.push_back(static_cast<U8>(v));
}
// The length field counts its own four header bytes too, so the value "campus" is written with
// length 10.
void tlv(Bytes& b, unsigned type, std::string const& value) {
  put16(b, type);
  put16(b, static_cast<unsigned>(value.size() + 4));
  b.insert(b.end(), value.begin(), value.end());
}

/// What an access switch sends: about 400 bytes, a long software text among them.
Bytes switchFrame(std::string const& deviceId) {
  // The last two bytes hold the checksum's place and must stay zero until it is computed.
  Bytes cdp = {2, 180, 0, 0};
  tlv(cdp, 0x01, deviceId);
  // The explicit length is needed because the value contains zero bytes; without it the string
  // would end at the first one.
  tlv(cdp, 0x02, std::string("\0\0\0\1\1\1\xcc\0\4\xc0\0\2\x0b", 13));
  tlv(cdp, 0x03, "GigabitEthernet1/0/24");
  tlv(cdp, 0x04, std::string("\0\0\0\x28", 4));
  tlv(cdp, 0x05,
      "Cisco IOS Software, C3750E Software (C3750E-UNIVERSALK9-M), Version 15.0(2)SE11, RELEASE SOFTWARE (fc3)\n"
      "Technical Support: http://www.cisco.com/techsupport\nCopyright (c) 1986-2017 by Cisco Systems, Inc.\n"
      "Compiled Sat 19-Aug-17 09:34 by prod_rel_team");
  tlv(cdp, 0x06, "cisco WS-C3750X-48P");
  tlv(cdp, 0x09, "campus");
  tlv(cdp, 0x0a, std::string("\0\x2a", 2));
  tlv(cdp, 0x0b, std::string("\1", 1));
  tlv(cdp, 0x12, std::string("\0", 1));
  tlv(cdp, 0x13, std::string("\0", 1));
  tlv(cdp, 0x16, std::string("\0\0\0\1\1\1\xcc\0\4\xc0\0\2\x0b", 13));
  // This has to follow the last tlv() call, since the checksum covers the whole payload, its own
  // field still zero.
  U16 const c = host::cdpChecksum(cdp.data(), cdp.size(), false);
  cdp[2] = static_cast<U8>(c >> 8);
  cdp[3] = static_cast<U8>(c);
  Bytes f = {0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcc, 0x00, 0x1c, 0x73, 0x00, 0x00, 0x99};
  // The length covers the payload and the eight bytes pushed next, but not the addresses before
  // it.
  put16(f, static_cast<unsigned>(cdp.size() + 8));
  for (U8 b : {0xaa, 0xaa, 0x03, 0x00, 0x00, 0x0c, 0x20, 0x00}) f.push_back(b);
  f.insert(f.end(), cdp.begin(), cdp.end());
  return f;
}

// Each frame carries its own device id, so n frames stand for n different neighbours.
std::vector<Bytes> framesOf(std::size_t n) {
  std::vector<Bytes> frames;
  for (std::size_t i = 0; i < n; ++i) frames.push_back(switchFrame("access-" + std::to_string(i) + ".campus.example"));
  return frames;
}

/// Interfaces of 10 neighbours each, so that no bound is hit.
Strand::IntfId intfOf(std::size_t i) {
  // The list outlives the calls and grows up to the index asked for: i = 25 needs index 2, so
  // Ethernet1 to Ethernet3 exist afterwards and Ethernet3 is returned.
  static std::vector<Strand::IntfId> ids;
  while (ids.size() <= i / 10) ids.emplace_back("Ethernet" + std::to_string(ids.size() + 1));
  return ids[i / 10];
}

void BM_NeighborDecodeOnly(benchmark::State& state) {
  Bytes const f = switchFrame("access-1.campus.example");
  // One result object serves all passes, so constructing it is not part of the time.
  host::CdpFrame out;
  for (auto _ : state) benchmark::DoNotOptimize(host::decodeCdp(f.data(), f.size(), out));
  state.SetBytesProcessed(static_cast<S64>(state.iterations() * f.size()));
}
BENCHMARK(BM_NeighborDecodeOnly);

// Every frame replaces a known neighbour, round robin over all of them: decode, look up,
// refill, move in the expiry and age orders.
void BM_NeighborFrame(benchmark::State& state) {
  std::size_t const n = static_cast<std::size_t>(state.range(0));
  std::vector<Bytes> const frames = framesOf(n);
  host::NeighborTable table(nullptr);
  double now = 0;
  // Filling the table before the timed loop makes each timed frame meet an entry that is already
  // there.
  for (std::size_t i = 0; i < n; ++i) table.doReceive(intfOf(i), frames[i].data(), frames[i].size(), now);
  std::size_t i = 0;
  for (auto _ : state) {
    // Time moves 1 ms per frame, so even with 10000 neighbours each is heard again after 10 s, far
    // inside the 180 s holdtime its frame announces.
    now += 0.001;
    benchmark::DoNotOptimize(table.doReceive(intfOf(i), frames[i].data(), frames[i].size(), now));
    if (++i == n) i = 0;
  }
  // A smaller table would mean that some frames created entries instead of replacing them, and the
  // timing would be of something else.
  if (table.size() != n) state.SkipWithError("the table lost neighbours");
}
BENCHMARK(BM_NeighborFrame)->Arg(1)->Arg(100)->Arg(10000);

// 10^4 neighbours made from nothing: the heap they take, each and in all.
void BM_NeighborMemory(benchmark::State& state) {
  std::size_t const n = 10000;
  std::vector<Bytes> const frames = framesOf(n);
  // The interface ids are created ahead of the measurement, or the first pass would charge their
  // heap to the table.
  for (std::size_t i = 0; i < n; ++i) intfOf(i);
  double bytes = 0;
  for (auto _ : state) {
    malloc_trim(0);
    std::size_t const before = mallinfo2().uordblks;
    {
      // The inner scope destroys the table before the next pass takes its baseline.
      host::NeighborTable table(nullptr);
      for (std::size_t i = 0; i < n; ++i) table.doReceive(intfOf(i), frames[i].data(), frames[i].size(), 0);
      // Read while the table is still alive; each pass overwrites the figure, so the counters show
      // the last one.
      bytes = static_cast<double>(mallinfo2().uordblks - before);
      if (table.size() != n) state.SkipWithError("the table lost neighbours");
    }
  }
  state.counters["MiB"] = bytes / (1 << 20);
  // An average over the whole heap growth, so whatever the table allocates for itself is spread
  // over the neighbours.
  state.counters["bytesPerNeighbor"] = bytes / n;
}
// Three passes are enough because the result is the memory counters rather than the time.
BENCHMARK(BM_NeighborMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_NeighborTableText(benchmark::State& state) {
  std::size_t const n = 10000;
  std::vector<Bytes> const frames = framesOf(n);
  host::NeighborTable table(nullptr);
  for (std::size_t i = 0; i < n; ++i) table.doReceive(intfOf(i), frames[i].data(), frames[i].size(), 0);
  // The report is built once, outside the loop, so only its rendering as text is timed.
  host::Json const report = host::neighborsReport(table, 1);
  for (auto _ : state) benchmark::DoNotOptimize(host::neighborsText(report, false));
}
BENCHMARK(BM_NeighborTableText)->Unit(benchmark::kMillisecond);

}  // namespace
