/*
 * Judges one Ethernet frame and reads its CDP part in place. Once header, version and checksum
 * hold, the TLVs are cut out one after another, bounds-checked and handed to a reader that fills
 * the caller's frame; its first refusal ends the decode, leaving what was read before. Address
 * lists are walked here only to prove their lengths, because the header's walkers index them
 * without checks. Judging and making a checksum rest on the same sum.
 */
#include "host/neighbors/CdpDecoder.h"

#include <cstring>
#include <utility>

namespace host {

namespace {

constexpr U8 cdpAddress[6] = {0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcc};
constexpr U8 cdpSnap[8] = {0xaa, 0xaa, 0x03, 0x00, 0x00, 0x0c, 0x20, 0x00};
constexpr U8 ipv6Protocol[8] = {0xaa, 0xaa, 0x03, 0x00, 0x00, 0x00, 0x86, 0xdd};
constexpr std::size_t headerLen = 22;  // Ethernet, LLC, SNAP
constexpr std::size_t cdpHeaderLen = 4;
constexpr std::size_t tlvHeaderLen = 4;
constexpr std::size_t lengthFieldMax = 1500;  // above: an EtherType, not an 802.3 length

// Adds big-endian 16-bit words and folds the carries back in until none is left, as one fold can
// carry again: 0x1ffff gives 0x10000, then 1.
U32 sumOf(U8 const* p, std::size_t len, bool rfc1071) {
  U32 sum = 0;
  std::size_t i = 0;
  for (; i + 1 < len; i += 2) sum += static_cast<U32>(p[i]) << 8 | p[i + 1];
  if (i < len) {
    U32 const v = p[i];
    // A last byte 0x12 adds 0x1200 by RFC 1071 but 0x0012 by the CDP rule; 0x80 adds 0xff7f by the
    // latter.
    sum += rfc1071 ? v << 8 : v < 0x80 ? v : 0xff00 + v - 1;
  }
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return sum;
}

/// A list of addresses whose entries fill it exactly, each in bounds.
bool addressesHold(std::string_view v) {
  if (v.size() < 4) return false;
  // The count comes from the sender, but a huge one costs little: the walk stops at the first
  // entry that does not fit.
  U32 const count = cdpwire::u32(v.data());
  std::size_t at = 4;
  for (U32 i = 0; i < count; ++i) {
    if (v.size() - at < 2) return false;
    std::size_t const plen = static_cast<U8>(v[at + 1]);
    // The 4 is protocol type, protocol length and the two-byte address length. An IPv4 entry takes
    // 4 + 1 + 4 = 9 bytes, so a list of one is 13 long. `at` never passes the end, so the
    // subtractions cannot wrap.
    if (v.size() - at < 4 + plen) return false;
    std::size_t const alen = cdpwire::u16(v.data() + at + 2 + plen);
    if (v.size() - at - 4 - plen < alen) return false;
    at += 4 + plen + alen;
  }
  return at == v.size();
}

U8 byteOf(std::string_view v, std::size_t i) { return static_cast<U8>(v[i]); }

/// Reads a frame's TLVs one by one into a frame; the first of each type counts.
class TlvReader {
 public:
  explicit TlvReader(CdpFrame& out) : out_(out) {}

  /// False when the value's length cannot be right for its type.
  bool doRead(U16 type, std::string_view v) {
    // The size test guards the index. Types without a case below are marked too, but go on to the
    // switch each time, so repeats of them are counted.
    if (type < seen_.size() && std::exchange(seen_[type], true) && known(type)) return checkOnly(type, v);
    switch (type) {
      case CDP_DEVICE_ID: return text(out_.deviceId, v);
      case CDP_PORT_ID: return text(out_.portId, v);
      case CDP_SOFTWARE: return text(out_.software, v);
      case CDP_PLATFORM: return text(out_.platform, v);
      case CDP_VTP_DOMAIN: return text(out_.vtpDomain, v);
      case CDP_SYSTEM_NAME: return text(out_.systemName, v);
      case CDP_SYSTEM_OID: return text(out_.systemObjectId, v);
      // An empty value is accepted and sets neither field, yet it still counts as the first of its
      // type.
      case CDP_LOCATION:
        if (!v.empty()) {
          out_.locationType = byteOf(v, 0);
          out_.location = v.substr(1);
        }
        return true;
      case CDP_ADDRESSES: return set(out_.addresses, v, addressesHold(v));
      case CDP_MANAGEMENT_ADDRESSES: return set(out_.managementAddresses, v, addressesHold(v));
      case CDP_IP_PREFIXES: return set(out_.ipPrefixes, v, v.size() % 5 == 0);
      // Here and below the size is tested before the value is read; swapping the two could read
      // past the TLV.
      case CDP_CAPABILITIES: return v.size() == 4 && set(out_.capabilities, cdpwire::u32(v.data()));
      case CDP_NATIVE_VLAN: return v.size() == 2 && set(out_.nativeVlan, cdpwire::u16(v.data()));
      case CDP_DUPLEX: return v.size() == 1 && set(out_.duplex, byteOf(v, 0));
      case CDP_VOICE_VLAN_REPLY: return v.size() == 3 && set(out_.voiceVlanReply, voiceVlanOf(v));
      case CDP_VOICE_VLAN_QUERY: return (v.size() == 1 || v.size() == 3) && set(out_.voiceVlanQuery, voiceVlanOf(v));
      case CDP_POWER: return v.size() == 2 && set(out_.power, cdpwire::u16(v.data()));
      case CDP_MTU: return v.size() == 4 && set(out_.mtu, cdpwire::u32(v.data()));
      case CDP_TRUST_BITMAP: return v.size() == 1 && set(out_.trustBitmap, byteOf(v, 0));
      case CDP_UNTRUSTED_COS: return v.size() == 1 && set(out_.untrustedCos, byteOf(v, 0));
      default:
        if (out_.unknownCount < CdpFrame::unknownMax) {
          // The size came from a 16-bit TLV length less its header, so adding the header back
          // cannot overflow.
          out_.unknown[out_.unknownCount++] = {type, static_cast<U16>(v.size() + tlvHeaderLen)};
        }
        ++out_.unknownSeen;
        return true;
    }
  }

 private:
  // Must name exactly the types that have a case in doRead; the three gaps fall to its default.
  static bool known(U16 type) {
    switch (type) {
      case 0x08: case 0x0c: case 0x0d: return false;
      default: return type >= CDP_DEVICE_ID && type <= CDP_LOCATION;
    }
  }
  /// A second TLV of a type is not read, but its length must hold all the same.
  bool checkOnly(U16 type, std::string_view v) {
    // A fresh reader has seen nothing, so this goes one call deep and the real frame stays
    // untouched.
    CdpFrame scratch;
    return TlvReader(scratch).doRead(type, v);
  }
  static bool text(std::string_view& field, std::string_view v) {
    field = v;
    return true;
  }
  template <class T, class V>
  static bool set(std::optional<T>& field, V value, bool holds = true) {
    if (holds) field = value;
    return holds;
  }
  static CdpVoiceVlan voiceVlanOf(std::string_view v) {
    return {byteOf(v, 0), v.size() == 3 ? std::optional<U16>(cdpwire::u16(v.data() + 1)) : std::nullopt};
  }

  CdpFrame& out_;
  // Indexed by type, so CDP_LOCATION has to stay the highest type read.
  std::array<bool, CDP_LOCATION + 1> seen_{};
};

}  // namespace

namespace cdpwire {
CdpAddress::Family familyOf(U8 protocolType, std::string_view protocol, std::size_t addressLen) {
  // The address length decides too: protocol 0xCC with 16 address bytes is `other`.
  if (protocolType == 1 && protocol.size() == 1 && static_cast<U8>(protocol[0]) == 0xcc && addressLen == 4) {
    return CdpAddress::Family::ipv4;
  }
  if (protocolType == 2 && protocol.size() == sizeof ipv6Protocol &&
      std::memcmp(protocol.data(), ipv6Protocol, sizeof ipv6Protocol) == 0 && addressLen == 16) {
    return CdpAddress::Family::ipv6;
  }
  return CdpAddress::Family::other;
}
}  // namespace cdpwire

bool cdpChecksumHolds(U8 const* cdp, std::size_t len) {
  // The sum includes the checksum field, hence 0xffff. The rules differ only for an odd length.
  return sumOf(cdp, len, false) == 0xffff || sumOf(cdp, len, true) == 0xffff;
}

U16 cdpChecksum(U8 const* cdp, std::size_t len, bool rfc1071) {
  // The complement fills the sum up to 0xffff: 0x1234 gives 0xedcb.
  return static_cast<U16>(~sumOf(cdp, len, rfc1071) & 0xffff);
}

CdpVerdict decodeCdp(U8 const* data, std::size_t len, CdpFrame& out) {
  // The length test comes first so that both compares stay inside the frame.
  if (len < headerLen || std::memcmp(data, cdpAddress, 6) != 0 || std::memcmp(data + 14, cdpSnap, 8) != 0) {
    return CdpVerdict::notCdp;
  }
  std::size_t const field = static_cast<std::size_t>(data[12]) << 8 | data[13];
  if (field > lengthFieldMax) return CdpVerdict::notCdp;
  // The 802.3 length counts LLC and SNAP; bytes past it are padding.
  if (field < 8 + cdpHeaderLen || 14 + field > len) return CdpVerdict::malformed;
  U8 const* const cdp = data + headerLen;
  // At least 4 by the check above, so the fixed CDP header can be read and subtracted.
  std::size_t const cdpLen = field - 8;
  // Clears what an earlier decode left; the returns above leave `out` as it was.
  out = CdpFrame{};
  std::memcpy(out.source.data(), data + 6, 6);
  out.version = cdp[0];
  out.holdTime = cdp[1];
  if (out.version != 1 && out.version != 2) return CdpVerdict::malformed;
  if (!cdpChecksumHolds(cdp, cdpLen)) return CdpVerdict::checksumError;
  TlvReader reader(out);
  std::string_view const tlvs(reinterpret_cast<char const*>(cdp) + cdpHeaderLen, cdpLen - cdpHeaderLen);
  for (std::size_t at = 0; at < tlvs.size();) {
    if (tlvs.size() - at < tlvHeaderLen) return CdpVerdict::malformed;
    U16 const type = cdpwire::u16(tlvs.data() + at);
    std::size_t const tlvLen = cdpwire::u16(tlvs.data() + at + 2);
    // The length counts its own header: below 4 the subtraction that follows would wrap.
    if (tlvLen < tlvHeaderLen || tlvLen > tlvs.size() - at) return CdpVerdict::malformed;
    if (!reader.doRead(type, tlvs.substr(at + tlvHeaderLen, tlvLen - tlvHeaderLen))) return CdpVerdict::malformed;
    at += tlvLen;
  }
  // Catches a Device-ID that is missing as well as one sent empty.
  return !out.deviceId.empty() ? CdpVerdict::taken : CdpVerdict::malformed;
}

}  // namespace host
