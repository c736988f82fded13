#pragma once
// The Internet checksum.
#include <cstddef>

#include "strand/NetU16.h"

namespace Strand {

/// RFC 1071 checksum of `length` bytes taken as big-endian 16-bit words, an odd last byte
/// being the high byte of a final word; `initial` is a host-order partial sum to start from.
NetU16 ipChecksumCalc(void const* data, std::size_t length, U32 initial = 0) noexcept;

/// The same sum, folded but not complemented: a partial sum to carry into another. Pieces sum
/// separately: a piece that starts at an odd offset of the whole counts byte-swapped
/// (`ipChecksumSwapped`), and `ipChecksumAdd` joins them.
U16 ipChecksumSum(void const* data, std::size_t length, U32 initial = 0) noexcept;

/// The one's-complement sum of two partial sums.
constexpr U16 ipChecksumAdd(U16 a, U16 b) noexcept {
  U32 const s = U32{a} + b;
  return static_cast<U16>((s & 0xFFFF) + (s >> 16));
}

/// A partial sum as it counts when its bytes start at an odd offset.
constexpr U16 ipChecksumSwapped(U16 s) noexcept { return static_cast<U16>(s << 8 | s >> 8); }

}  // namespace Strand
