#pragma once
// Writers for the Ethernet, 802.2 LLC and SNAP headers over bytes in a packet.
#include "base/EthAddr.h"
#include "strand/NetU16.h"

namespace Strand {

/// 14 bytes: destination, source, type or 802.3 length.
class EthHdr {
 public:
  static constexpr std::size_t size = 14;
  /// REQUIRES: `at` has room for `size` bytes.
  explicit EthHdr(U8* at) noexcept : p_(at) {}
  void dstIs(EthAddr const& a) noexcept;
  void srcIs(EthAddr const& a) noexcept;
  void typeOrLenIs(U16 v) noexcept;

 private:
  U8* const p_;
};

/// 3 bytes: DSAP, SSAP, control.
class Eth8022LlcHdr {
 public:
  static constexpr std::size_t size = 3;
  explicit Eth8022LlcHdr(U8* at) noexcept : p_(at) {}
  void dsapIs(U8 v) noexcept { p_[0] = v; }
  void ssapIs(U8 v) noexcept { p_[1] = v; }
  void controlIs(U8 v) noexcept { p_[2] = v; }

 private:
  U8* const p_;
};

/// 5 bytes: 24-bit organization code, 16-bit local code.
class Eth8022SnapHdr {
 public:
  static constexpr std::size_t size = 5;
  explicit Eth8022SnapHdr(U8* at) noexcept : p_(at) {}
  void orgCodeIs(U32 v) noexcept;
  void localCodeIs(NetU16 v) noexcept;

 private:
  U8* const p_;
};

}  // namespace Strand
