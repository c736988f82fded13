#pragma once
// Frame properties checked from the outside.
#include <cstddef>
#include <cstdint>

namespace fuzz {

/// The sum as CDP receivers take it: 16-bit big-endian words, a lone last byte v as the word v
/// below 0x80, else 0xFF00 + v - 1; folded. A frame is valid when this is 0xFFFF.
inline std::uint32_t receiverSum(std::uint8_t const* p, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < n; i += 2) sum += std::uint32_t{p[i]} << 8 | p[i + 1];
  if (n % 2) sum += p[n - 1] < 0x80 ? p[n - 1] : 0xFF00U + p[n - 1] - 1;
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

}  // namespace fuzz
