#pragma once
// CDP frames written byte by byte for the tests, with the checksum computed here, apart from
// the decoder's own sum.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace nbtest {

using Bytes = std::vector<std::uint8_t>;

enum class Checksum { cdp, rfc1071, wrong, asIs };

inline void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void put32(Bytes& b, unsigned long v) {
  put16(b, static_cast<unsigned>(v >> 16));
  put16(b, static_cast<unsigned>(v & 0xffff));
}

inline Bytes tlv(unsigned type, Bytes const& value) {
  // Sized first: GCC 12 at -O3 warns of a read from nothing when four bytes are pushed one by
  // one into an empty vector and the value appended.
  Bytes b(4 + value.size());
  b[0] = static_cast<std::uint8_t>(type >> 8);
  b[1] = static_cast<std::uint8_t>(type);
  b[2] = static_cast<std::uint8_t>((value.size() + 4) >> 8);
  b[3] = static_cast<std::uint8_t>(value.size() + 4);
  std::copy(value.begin(), value.end(), b.begin() + 4);
  return b;
}
inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline Bytes textTlv(unsigned type, std::string_view s) { return tlv(type, text(s)); }
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (Bytes const& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
/// One IPv4 entry of an address list.
inline Bytes ipv4Entry(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {0x01, 0x01, 0xcc, 0x00, 0x04, a, b, c, d};
}
inline Bytes ipv6Entry(Bytes const& address16) {
  Bytes e = {0x02, 0x08, 0xaa, 0xaa, 0x03, 0x00, 0x00, 0x00, 0x86, 0xdd, 0x00, 0x10};
  e.insert(e.end(), address16.begin(), address16.end());
  return e;
}
inline Bytes addressList(std::initializer_list<Bytes> entries) {
  Bytes b;
  put32(b, entries.size());
  for (Bytes const& e : entries) b.insert(b.end(), e.begin(), e.end());
  return b;
}

/// The ones' complement sum of `cdp` as 16-bit words, an odd last byte counted by `rule`.
inline unsigned sumOf(Bytes const& cdp, Checksum rule) {
  unsigned long sum = 0;
  std::size_t i = 0;
  for (; i + 1 < cdp.size(); i += 2) sum += (unsigned{cdp[i]} << 8) + cdp[i + 1];
  if (i < cdp.size()) {
    unsigned const v = cdp[i];
    if (rule == Checksum::rfc1071) sum += v << 8;
    else sum += v < 0x80 ? v : 0xff00 + v - 1;
  }
  while (sum > 0xffff) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<unsigned>(sum);
}

/// A whole frame: the CDP address, a source MAC, the 802.3 length, LLC/SNAP, the CDP header and
/// `tlvs`; the checksum by `rule` (asIs: `checksum` as given).
inline Bytes frame(Bytes const& tlvs, std::uint8_t version = 2, std::uint8_t ttl = 180,
                   Checksum rule = Checksum::cdp, unsigned checksum = 0) {
  Bytes cdp = {version, ttl, 0, 0};
  cdp.insert(cdp.end(), tlvs.begin(), tlvs.end());
  if (rule != Checksum::asIs) {
    checksum = ~sumOf(cdp, rule == Checksum::wrong ? Checksum::cdp : rule) & 0xffff;
    if (rule == Checksum::wrong) checksum ^= 0x0101;
  }
  cdp[2] = static_cast<std::uint8_t>(checksum >> 8);
  cdp[3] = static_cast<std::uint8_t>(checksum);
  Bytes f = {0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcc, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  put16(f, static_cast<unsigned>(cdp.size() + 8));
  for (std::uint8_t b : {0xaa, 0xaa, 0x03, 0x00, 0x00, 0x0c, 0x20, 0x00}) f.push_back(b);
  f.insert(f.end(), cdp.begin(), cdp.end());
  return f;
}

/// A frame from `deviceId` on `portId` with `more` TLVs after those two.
inline Bytes neighborFrame(std::string_view deviceId, std::string_view portId, std::uint8_t ttl = 180,
                           Bytes const& more = {}) {
  return frame(cat({textTlv(0x01, deviceId), textTlv(0x03, portId), more}), 2, ttl);
}

}  // namespace nbtest
