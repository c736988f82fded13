#pragma once
// A 16-bit value kept in network byte order.
#include "base/Types.h"

namespace Strand {

class NetU16 {
 public:
  constexpr NetU16() noexcept = default;
  /// Takes a host-order value.
  void valueIs(U16 v) noexcept {
    bytes_[0] = static_cast<U8>(v >> 8);
    bytes_[1] = static_cast<U8>(v);
  }
  U16 value() const noexcept { return static_cast<U16>((bytes_[0] << 8) | bytes_[1]); }
  U8 const* bytes() const noexcept { return bytes_; }

 private:
  U8 bytes_[2] = {0, 0};
};
static_assert(sizeof(NetU16) == 2);

}  // namespace Strand
