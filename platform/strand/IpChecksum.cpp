#include "strand/IpChecksum.h"

#include <bit>
#include <cstring>

namespace Strand {
namespace {

/// One's-complement fold of a 64-bit sum to 16 bits.
U32 fold(U64 sum) noexcept {
  sum = (sum & 0xFFFFFFFF) + (sum >> 32);
  sum = (sum & 0xFFFFFFFF) + (sum >> 32);
  sum = (sum & 0xFFFF) + (sum >> 16);
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<U32>(sum);
}

/// Adds with the end-around carry of one's-complement arithmetic.
void add(U64& sum, U64 w) noexcept {
  sum += w;
  sum += sum < w;
}

constexpr bool littleEndian = std::endian::native == std::endian::little;

U32 swap16(U32 v) noexcept { return ((v & 0xFF) << 8) | (v >> 8); }

}  // namespace

// The sum is taken eight bytes at a time in the machine's own byte order: a one's-complement
// sum of byte-swapped words is the byte-swapped sum (RFC 1071, 2(B)), so one swap at the end
// gives the big-endian result.
NetU16 ipChecksumCalc(void const* data, std::size_t length, U32 initial) noexcept {
  auto const* p = static_cast<U8 const*>(data);
  U32 const start = fold(initial);
  U64 sum = littleEndian ? swap16(start) : start;
  // 32-bit halves into 64-bit sums need no carry until 2^32 of them: chunks stay below that.
  while (length >= 8) {
    std::size_t const chunk = length < (std::size_t{1} << 32) ? length & ~std::size_t{7} : std::size_t{1} << 32;
    U64 a = 0, b = 0;
    for (U8 const* const end = p + chunk; p != end; p += 8) {
      U64 w;
      std::memcpy(&w, p, 8);
      a += w & 0xFFFFFFFF;
      b += w >> 32;
    }
    add(sum, a);
    add(sum, b);
    length -= chunk;
  }
  if (length >= 4) {
    U32 w;
    std::memcpy(&w, p, 4);
    add(sum, w);
    p += 4;
    length -= 4;
  }
  if (length >= 2) {
    U16 w;
    std::memcpy(&w, p, 2);
    add(sum, w);
    p += 2;
    length -= 2;
  }
  // An odd last byte is the high byte of a big-endian word.
  if (length == 1) add(sum, littleEndian ? U64{p[0]} : U64{p[0]} << 8);
  U32 folded = fold(sum);
  if (littleEndian) folded = swap16(folded);
  NetU16 r;
  r.valueIs(static_cast<U16>(~folded & 0xFFFF));
  return r;
}

}  // namespace Strand
