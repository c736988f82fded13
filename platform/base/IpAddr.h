#pragma once
// IPv4 addresses.
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/Types.h"

namespace Strand {

/// An IPv4 address kept in network byte order.
class IpAddr {
 public:
  constexpr IpAddr() noexcept = default;
  static IpAddr fromNetwork(U32 v) noexcept {
    IpAddr a;
    a.value_ = v;
    return a;
  }
  static IpAddr fromHost(U32 v) noexcept;
  /// Parses dotted decimal "10.0.0.1"; empty when malformed.
  static std::optional<IpAddr> parse(std::string_view text);

  U32 value() const noexcept { return value_; }  // network byte order
  std::string stringValue() const;

  friend bool operator==(IpAddr a, IpAddr b) noexcept { return a.value_ == b.value_; }
  friend bool operator!=(IpAddr a, IpAddr b) noexcept { return a.value_ != b.value_; }

 private:
  U32 value_ = 0;
};

std::ostream& operator<<(std::ostream& os, IpAddr a);

}  // namespace Strand
