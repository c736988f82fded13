#pragma once
// The Internet checksum.
#include <cstddef>

#include "strand/NetU16.h"

namespace Strand {

/// RFC 1071 checksum of `length` bytes taken as big-endian 16-bit words, an odd last byte
/// being the high byte of a final word; `initial` is a host-order partial sum to start from.
NetU16 ipChecksumCalc(void const* data, std::size_t length, U32 initial = 0) noexcept;

}  // namespace Strand
