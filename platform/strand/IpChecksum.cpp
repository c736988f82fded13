#include "strand/IpChecksum.h"

#include <bit>
#include <cstring>

namespace Strand {
namespace {

U64 load64(U8 const* p) noexcept {
  U64 w;
  std::memcpy(&w, p, 8);
  return w;
}

/// One's-complement fold of a 64-bit sum to 16 bits.
U32 fold(U64 sum) noexcept {
  sum = (sum & 0xFFFFFFFF) + (sum >> 32);
  sum = (sum & 0xFFFFFFFF) + (sum >> 32);
  sum = (sum & 0xFFFF) + (sum >> 16);
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<U32>(sum);
}

/// Adds with the end-around carry of one's-complement arithmetic (add, adc).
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
U16 ipChecksumSum(void const* data, std::size_t length, U32 initial) noexcept {
  auto const* p = static_cast<U8 const*>(data);
  U32 const start = fold(initial);
  U64 sum = littleEndian ? swap16(start) : start;
  for (; length >= 32; p += 32, length -= 32) {
    add(sum, load64(p));
    add(sum, load64(p + 8));
    add(sum, load64(p + 16));
    add(sum, load64(p + 24));
  }
  for (; length >= 8; p += 8, length -= 8) add(sum, load64(p));
  // At most 7 bytes are left: their sum needs no carry.
  U64 tail = 0;
  if (length >= 4) {
    U32 w;
    std::memcpy(&w, p, 4);
    tail += w;
    p += 4;
    length -= 4;
  }
  if (length >= 2) {
    U16 w;
    std::memcpy(&w, p, 2);
    tail += w;
    p += 2;
    length -= 2;
  }
  // An odd last byte is the high byte of a big-endian word.
  if (length == 1) tail += littleEndian ? U64{p[0]} : U64{p[0]} << 8;
  add(sum, tail);
  U32 folded = fold(sum);
  if (littleEndian) folded = swap16(folded);
  return static_cast<U16>(folded);
}

NetU16 ipChecksumCalc(void const* data, std::size_t length, U32 initial) noexcept {
  NetU16 r;
  r.valueIs(static_cast<U16>(~ipChecksumSum(data, length, initial)));
  return r;
}

}  // namespace Strand
