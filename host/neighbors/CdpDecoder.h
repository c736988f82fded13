#pragma once
// What a CDP device sends, versions 1 and 2, read in place: every view points into the frame,
// so a decode allocates nothing and the frame must outlive what it gives.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/Types.h"

namespace host {

/// The TLV types read; any other is kept as type and length.
enum CdpTlv : U16 {
  CDP_DEVICE_ID = 0x01,
  CDP_ADDRESSES = 0x02,
  CDP_PORT_ID = 0x03,
  CDP_CAPABILITIES = 0x04,
  CDP_SOFTWARE = 0x05,
  CDP_PLATFORM = 0x06,
  CDP_IP_PREFIXES = 0x07,
  CDP_VTP_DOMAIN = 0x09,
  CDP_NATIVE_VLAN = 0x0a,
  CDP_DUPLEX = 0x0b,
  CDP_VOICE_VLAN_REPLY = 0x0e,
  CDP_VOICE_VLAN_QUERY = 0x0f,
  CDP_POWER = 0x10,
  CDP_MTU = 0x11,
  CDP_TRUST_BITMAP = 0x12,
  CDP_UNTRUSTED_COS = 0x13,
  CDP_SYSTEM_NAME = 0x14,
  CDP_SYSTEM_OID = 0x15,
  CDP_MANAGEMENT_ADDRESSES = 0x16,
  CDP_LOCATION = 0x17,
};

/// How a received frame was judged. Header, length and version are checked first, then the
/// checksum, then the TLVs.
enum class CdpVerdict {
  notCdp,         // not to the CDP address with CDP's LLC/SNAP header: not ours to count
  malformed,      // a length that does not hold, a version other than 1 or 2, no Device-ID
  checksumError,  // matches neither the CDP rule nor RFC 1071
  taken,
};

/// One entry of an Addresses or Management addresses TLV.
struct CdpAddress {
  enum class Family : U8 { ipv4, ipv6, other };
  Family family;
  U8 protocolType;            // 1 NLPID, 2 802.2
  std::string_view protocol;  // 0xCC for IPv4; the 802.2 SNAP header for IPv6
  std::string_view address;
};

struct CdpPrefix {
  std::array<U8, 4> network;
  U8 length;
};

struct CdpUnknownTlv {
  U16 type;
  U16 length;  // the whole TLV, header included
};

struct CdpVoiceVlan {
  U8 data;
  std::optional<U16> vlan;
};

/// A decoded frame. Lists are kept as their TLV's value, checked whole by the decoder and
/// walked with forEachAddress / forEachPrefix.
struct CdpFrame {
  static constexpr std::size_t unknownMax = 16;

  std::array<U8, 6> source{};
  U8 version = 0;
  U8 holdTime = 0;
  std::string_view deviceId;
  std::string_view portId;
  std::string_view software;
  std::string_view platform;
  std::string_view vtpDomain;
  std::string_view systemName;
  std::string_view systemObjectId;  // as sent (BER)
  std::string_view location;
  std::optional<U8> locationType;
  std::optional<std::string_view> addresses;
  std::optional<std::string_view> managementAddresses;
  std::optional<std::string_view> ipPrefixes;
  std::optional<U32> capabilities;
  std::optional<U16> nativeVlan;
  std::optional<U8> duplex;
  std::optional<CdpVoiceVlan> voiceVlanReply;
  std::optional<CdpVoiceVlan> voiceVlanQuery;
  std::optional<U16> power;  // milliwatts
  std::optional<U32> mtu;
  std::optional<U8> trustBitmap;
  std::optional<U8> untrustedCos;
  std::array<CdpUnknownTlv, unknownMax> unknown{};
  std::size_t unknownCount = 0;  // kept in `unknown`
  std::size_t unknownSeen = 0;   // in the frame; more than unknownMax are counted, not kept
};

/// Judges and reads one Ethernet frame (destination MAC first, no FCS). `out` is complete only
/// when the verdict is `taken`. The first of two TLVs of one type counts; a fixed-size TLV of
/// another size, a list whose entries do not fill its TLV exactly or a TLV past the end of
/// the CDP part make the frame malformed.
CdpVerdict decodeCdp(U8 const* data, std::size_t len, CdpFrame& out);

/// Whether the CDP part's checksum holds by the CDP rule (an odd last byte v counts as the word
/// v below 0x80, else 0xFF00 + v - 1) or by RFC 1071 (as the high byte of a last word).
bool cdpChecksumHolds(U8 const* cdp, std::size_t len);
/// The checksum to send for a CDP part whose checksum field is zero, by either rule.
U16 cdpChecksum(U8 const* cdp, std::size_t len, bool rfc1071);

/// Calls f(CdpAddress) for every entry of a checked list.
template <class F>
void forEachAddress(std::string_view list, F&& f);
template <class F>
void forEachPrefix(std::string_view list, F&& f);

// ---- templates

namespace cdpwire {
inline U16 u16(char const* p) { return static_cast<U16>(static_cast<U8>(p[0]) << 8 | static_cast<U8>(p[1])); }
inline U32 u32(char const* p) { return static_cast<U32>(u16(p)) << 16 | u16(p + 2); }
CdpAddress::Family familyOf(U8 protocolType, std::string_view protocol, std::size_t addressLen);
}  // namespace cdpwire

template <class F>
void forEachAddress(std::string_view list, F&& f) {
  U32 const count = cdpwire::u32(list.data());
  std::size_t at = 4;
  for (U32 i = 0; i < count; ++i) {
    U8 const type = static_cast<U8>(list[at]);
    std::size_t const plen = static_cast<U8>(list[at + 1]);
    std::string_view const protocol = list.substr(at + 2, plen);
    std::size_t const alen = cdpwire::u16(list.data() + at + 2 + plen);
    std::string_view const address = list.substr(at + 4 + plen, alen);
    f(CdpAddress{cdpwire::familyOf(type, protocol, alen), type, protocol, address});
    at += 4 + plen + alen;
  }
}

template <class F>
void forEachPrefix(std::string_view list, F&& f) {
  for (std::size_t at = 0; at + 5 <= list.size(); at += 5) {
    CdpPrefix p{};
    for (std::size_t i = 0; i < 4; ++i) p.network[i] = static_cast<U8>(list[at + i]);
    p.length = static_cast<U8>(list[at + 4]);
    f(p);
  }
}

}  // namespace host
