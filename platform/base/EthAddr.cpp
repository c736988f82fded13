/*
 * Converts MAC addresses between six octets and 17 characters of text, reading either case and
 * writing lower case with colons.
 */
#include "base/EthAddr.h"

#include <ostream>

namespace Strand {
namespace {

int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<EthAddr> EthAddr::parse(std::string_view text) {
  // Six pairs and five separators; the fixed length keeps every index below in range.
  if (text.size() != 17) return std::nullopt;
  char const sep = text[2];
  if (sep != ':' && sep != '-') return std::nullopt;
  EthAddr a;
  for (std::size_t i = 0; i < 6; ++i) {
    std::size_t const p = i * 3;
    int hi = hexValue(text[p]), lo = hexValue(text[p + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // Separators must match the first one, so "00:11-22:33:44:55" is rejected. The last pair has
    // none after it.
    if (i < 5 && text[p + 2] != sep) return std::nullopt;
    // "1f" gives 1 * 16 + 15 = 31.
    a.octets_[i] = static_cast<U8>(hi * 16 + lo);
  }
  return a;
}

void EthAddr::stringValueTo(char (&out)[18]) const noexcept {
  static constexpr char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 6; ++i) {
    out[i * 3] = digits[octets_[i] >> 4];
    out[i * 3 + 1] = digits[octets_[i] & 0xF];
    out[i * 3 + 2] = i < 5 ? ':' : '\0';
  }
  out[17] = '\0';
}

std::string EthAddr::stringValue() const {
  char buf[18];
  stringValueTo(buf);
  // The explicit length leaves out the NUL.
  return std::string(buf, 17);
}

std::ostream& operator<<(std::ostream& os, EthAddr const& a) { return os << a.stringValue(); }

}  // namespace Strand
