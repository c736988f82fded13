/*
 * Stores Ethernet and SNAP header fields at fixed offsets into the caller's packet bytes.
 */
#include "strand/EthHdr.h"

#include <cstring>

namespace Strand {

void EthHdr::dstIs(EthAddr const& a) noexcept { std::memcpy(p_, a.data(), 6); }
void EthHdr::srcIs(EthAddr const& a) noexcept { std::memcpy(p_ + 6, a.data(), 6); }
// High byte first on any host: 0x0800 puts 08 at offset 12, 00 at 13.
void EthHdr::typeOrLenIs(U16 v) noexcept {
  p_[12] = static_cast<U8>(v >> 8);
  p_[13] = static_cast<U8>(v);
}

void Eth8022SnapHdr::orgCodeIs(U32 v) noexcept {
  p_[0] = static_cast<U8>(v >> 16);
  p_[1] = static_cast<U8>(v >> 8);
  p_[2] = static_cast<U8>(v);
}

void Eth8022SnapHdr::localCodeIs(NetU16 v) noexcept { std::memcpy(p_ + 3, v.bytes(), 2); }

}  // namespace Strand
