// The Internet checksum over a CDP-sized frame, beside the plain byte-pair sum it replaced.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "strand/IpChecksum.h"

namespace {

// The 64-bit sum lets carries pile up above bit 15 until the end, where they are folded back in
// and the result is complemented. Bytes 7, 8, 9 give 0x0708 + 0x0900 = 0x1008, with no carry to
// fold, and so 0xEFF7.
U16 bytePairSum(U8 const* p, std::size_t length) {
  U64 sum = 0;
  std::size_t i = 0;
  for (; i + 1 < length; i += 2) sum += static_cast<U32>(p[i] << 8 | p[i + 1]);
  // An odd last byte counts as the high half of a word whose low half is zero.
  if (i < length) sum += static_cast<U32>(p[i] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<U16>(~sum & 0xFFFF);
}

std::vector<U8> payload(std::size_t n) {
  std::vector<U8> b(n);
  std::iota(b.begin(), b.end(), U8{7});
  return b;
}

void BM_Checksum_WordWide(benchmark::State& state) {
  auto const b = payload(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Letting the pointer escape keeps the compiler from computing the sum once and reusing it.
    benchmark::DoNotOptimize(b.data());
    benchmark::DoNotOptimize(Strand::ipChecksumCalc(b.data(), b.size()).value());
  }
}

void BM_Checksum_BytePairs(benchmark::State& state) {
  auto const b = payload(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.data());
    benchmark::DoNotOptimize(bytePairSum(b.data(), b.size()));
  }
}

}  // namespace

// The odd length 91 takes the trailing-byte path, the even 490 does not.
BENCHMARK(BM_Checksum_WordWide)->Arg(91)->Arg(490);
BENCHMARK(BM_Checksum_BytePairs)->Arg(91)->Arg(490);
