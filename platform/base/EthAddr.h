#pragma once
// MAC addresses.
#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/Types.h"

namespace Strand {

/// Six octets in wire order.
class EthAddr {
 public:
  constexpr EthAddr() noexcept = default;
  constexpr EthAddr(U8 a, U8 b, U8 c, U8 d, U8 e, U8 f) noexcept : octets_{a, b, c, d, e, f} {}

  /// Parses "00:11:22:33:44:55" (also with "-" or "." between pairs); empty when malformed.
  static std::optional<EthAddr> parse(std::string_view text);

  std::array<U8, 6> const& octets() const noexcept { return octets_; }
  U8 const* data() const noexcept { return octets_.data(); }
  /// Lower-case hexadecimal octets separated by colons: "00:11:22:33:44:55".
  std::string stringValue() const;
  /// Writes the 17 characters of `stringValue()` plus a NUL into `out`.
  void stringValueTo(char (&out)[18]) const noexcept;

  friend bool operator==(EthAddr const&, EthAddr const&) noexcept = default;

 private:
  std::array<U8, 6> octets_{};
};

std::ostream& operator<<(std::ostream& os, EthAddr const& a);

}  // namespace Strand
