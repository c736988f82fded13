#pragma once
// Frame properties checked from the outside.
#include <cstddef>
#include <cstdint>

namespace fuzz {

/// RFC 1071 as a receiver sums it: 16-bit big-endian words, a lone last byte as the high byte
/// of a word whose low byte is zero; folded. A frame is valid when this is 0xFFFF.
inline std::uint32_t receiverSum(std::uint8_t const* p, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < n; i += 2) sum += std::uint32_t{p[i]} << 8 | (i + 1 < n ? p[i + 1] : 0U);
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

}  // namespace fuzz
