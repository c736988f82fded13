// The decoder against frames written byte by byte: every TLV it reads, in versions 1 and 2,
// both checksum rules, truncations, and zero and maximal lengths.
#include "host/neighbors/CdpDecoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "neighbors/CdpFrameBuilder.h"

using namespace nbtest;
using host::CdpFrame;
using host::CdpVerdict;

namespace {

CdpVerdict decode(Bytes const& f, CdpFrame& out) { return host::decodeCdp(f.data(), f.size(), out); }

// For tests that need the verdict alone; the decoded fields are dropped with the local frame.
CdpVerdict verdictOf(Bytes const& f) {
  CdpFrame out;
  return decode(f, out);
}

TEST(CdpDecoder, TheWorkedExampleOfOurOwnFrameIsTaken) {
  // 101 bytes as our encoder sends them: L = 79, odd, summed by RFC 1071 (checksum 2A F7).
  Bytes f = {0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcc, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x57,
             0xaa, 0xaa, 0x03, 0x00, 0x00, 0x0c, 0x20, 0x00, 0x02, 0x5a, 0x2a, 0xf7};
  // With their headers these TLVs take 21, 13, 7, 10, 7 and 17 bytes, 75 in all. The CDP header's
  // 4 make L = 79, and LLC/SNAP's 8 make the length field 87, or 0x57. The 26 bytes above plus 75
  // give the 101 checked below.
  for (Bytes const& t : {textTlv(1, "00:11:22:33:44:55"), textTlv(3, "Ethernet1"), textTlv(5, "1.0"),
                         textTlv(6, "Norvik"), textTlv(0x14, "sw1"),
                         tlv(0x16, addressList({ipv4Entry(10, 0, 0, 1)}))}) {
    f.insert(f.end(), t.begin(), t.end());
  }
  ASSERT_EQ(f.size(), 101u);
  CdpFrame out;
  ASSERT_EQ(decode(f, out), CdpVerdict::taken);
  EXPECT_EQ(out.version, 2);
  EXPECT_EQ(out.holdTime, 90);
  EXPECT_EQ(out.deviceId, "00:11:22:33:44:55");
  EXPECT_EQ(out.portId, "Ethernet1");
  EXPECT_EQ(out.software, "1.0");
  EXPECT_EQ(out.platform, "Norvik");
  EXPECT_EQ(out.systemName, "sw1");
  ASSERT_TRUE(out.managementAddresses);
  int seen = 0;
  // The expectations sit in a callback that would not run for an empty list, so seen proves that
  // one address was visited.
  host::forEachAddress(*out.managementAddresses, [&](host::CdpAddress const& a) {
    ++seen;
    EXPECT_EQ(a.family, host::CdpAddress::Family::ipv4);
    EXPECT_EQ(a.address, std::string("\x0a\x00\x00\x01", 4));
  });
  EXPECT_EQ(seen, 1);
  // Byte 25 is the low half of the checksum field: F7 becomes F6, which fits neither rule, while
  // the contents stay well formed.
  f[25] ^= 1;
  EXPECT_EQ(verdictOf(f), CdpVerdict::checksumError);
}

// One TLV under test. value leaves out the four-byte header, which tlv() adds, and check looks at
// just the field this TLV should fill.
struct TlvCase {
  char const* name;
  unsigned type;
  Bytes value;
  std::function<void(CdpFrame const&)> check;
};

// Numbers are big-endian: 0F A1 is VLAN 4001, 1D 4C is power 7500 and 00 00 23 28 is MTU 9000. The
// names end up in test names, so they must be unique and made of letters and digits.
std::vector<TlvCase> const tlvCases = {
    {"Addresses", 0x02,
     addressList({ipv4Entry(192, 0, 2, 1),
                  ipv6Entry({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                  {0x01, 0x01, 0x81, 0x00, 0x02, 0xab, 0xcd}}),
     [](CdpFrame const& f) {
       ASSERT_TRUE(f.addresses);
       std::vector<host::CdpAddress> all;
       host::forEachAddress(*f.addresses, [&](host::CdpAddress const& a) { all.push_back(a); });
       // The list mixes entries of different sizes, so reaching the third one correctly depends on
       // stepping over the 4-byte and the 16-byte address by their own lengths.
       ASSERT_EQ(all.size(), 3u);
       EXPECT_EQ(all[0].family, host::CdpAddress::Family::ipv4);
       EXPECT_EQ(all[1].family, host::CdpAddress::Family::ipv6);
       EXPECT_EQ(all[1].address.size(), 16u);
       // A protocol the decoder does not know is still handed out, as other, with its raw address
       // bytes; it does not spoil the list.
       EXPECT_EQ(all[2].family, host::CdpAddress::Family::other);
       EXPECT_EQ(all[2].address, "\xab\xcd");
     }},
    {"Capabilities", 0x04, {0x00, 0x00, 0x04, 0x29},
     [](CdpFrame const& f) { EXPECT_EQ(f.capabilities, 0x429u); }},
    {"Software", 0x05, text("IOS 15.2\nCompiled Mon"), [](CdpFrame const& f) { EXPECT_EQ(f.software, "IOS 15.2\nCompiled Mon"); }},
    {"Platform", 0x06, text("cisco WS-C2960-24TT-L"), [](CdpFrame const& f) { EXPECT_EQ(f.platform, "cisco WS-C2960-24TT-L"); }},
    {"IpPrefixes", 0x07, {10, 1, 0, 0, 16, 192, 168, 7, 0, 24},
     [](CdpFrame const& f) {
       std::vector<host::CdpPrefix> all;
       host::forEachPrefix(*f.ipPrefixes, [&](host::CdpPrefix const& p) { all.push_back(p); });
       ASSERT_EQ(all.size(), 2u);
       EXPECT_EQ(all[1].network[2], 7);
       EXPECT_EQ(all[1].length, 24);
     }},
    {"VtpDomain", 0x09, text("lab"), [](CdpFrame const& f) { EXPECT_EQ(f.vtpDomain, "lab"); }},
    {"NativeVlan", 0x0a, {0x0f, 0xa1}, [](CdpFrame const& f) { EXPECT_EQ(f.nativeVlan, 4001); }},
    {"Duplex", 0x0b, {0x01}, [](CdpFrame const& f) { EXPECT_EQ(f.duplex, 1); }},
    {"VoiceVlanReply", 0x0e, {0x01, 0x00, 0x64},
     [](CdpFrame const& f) {
       ASSERT_TRUE(f.voiceVlanReply);
       // The first byte is data and the next two are the VLAN: 00 64 is 100.
       EXPECT_EQ(f.voiceVlanReply->data, 1);
       EXPECT_EQ(f.voiceVlanReply->vlan, 100);
     }},
    {"VoiceVlanQueryWithVlan", 0x0f, {0x20, 0x00, 0x0c},
     [](CdpFrame const& f) { EXPECT_EQ(f.voiceVlanQuery->vlan, 12); }},
    {"VoiceVlanQueryAlone", 0x0f, {0x20},
     [](CdpFrame const& f) {
       ASSERT_TRUE(f.voiceVlanQuery);
       EXPECT_EQ(f.voiceVlanQuery->data, 0x20);
       // A query may stop after its data byte. The VLAN is then absent, not zero, which differs
       // from the three-byte form in the case above.
       EXPECT_FALSE(f.voiceVlanQuery->vlan);
     }},
    {"Power", 0x10, {0x1d, 0x4c}, [](CdpFrame const& f) { EXPECT_EQ(f.power, 7500); }},
    {"Mtu", 0x11, {0x00, 0x00, 0x23, 0x28}, [](CdpFrame const& f) { EXPECT_EQ(f.mtu, 9000u); }},
    {"TrustBitmap", 0x12, {0x01}, [](CdpFrame const& f) { EXPECT_EQ(f.trustBitmap, 1); }},
    {"UntrustedCos", 0x13, {0x05}, [](CdpFrame const& f) { EXPECT_EQ(f.untrustedCos, 5); }},
    {"SystemName", 0x14, text("core1"), [](CdpFrame const& f) { EXPECT_EQ(f.systemName, "core1"); }},
    {"SystemObjectId", 0x15, {0x06, 0x07, 0x2b, 0x06, 0x01, 0x04, 0x01, 0x09, 0x01},
     [](CdpFrame const& f) { EXPECT_EQ(f.systemObjectId.size(), 9u); }},
    {"ManagementAddresses", 0x16, addressList({ipv4Entry(10, 9, 8, 7)}),
     [](CdpFrame const& f) { ASSERT_TRUE(f.managementAddresses); }},
    {"Location", 0x17, text("\x01rack 4"),
     [](CdpFrame const& f) {
       // The first byte of the value is the type and the text starts after it, so the type byte
       // must not show up in location.
       EXPECT_EQ(f.locationType, 1);
       EXPECT_EQ(f.location, "rack 4");
     }},
    {"Unknown", 0x08, {0x00, 0x00, 0x0c, 0x01, 0x12},
     [](CdpFrame const& f) {
       ASSERT_EQ(f.unknownCount, 1u);
       EXPECT_EQ(f.unknown[0].type, 8);
       // The recorded length is the one on the wire, header included: five bytes of value plus
       // four. The empty TLV in the next case therefore has length 4.
       EXPECT_EQ(f.unknown[0].length, 9);
     }},
    {"UnknownHigh", 0x1234, {}, [](CdpFrame const& f) { EXPECT_EQ(f.unknown[0].length, 4); }},
};

class CdpDecoderTlv : public ::testing::TestWithParam<std::tuple<TlvCase, int>> {};

TEST_P(CdpDecoderTlv, IsReadInEitherVersion) {
  auto const& [c, version] = GetParam();
  // The TLV under test comes after a Device-ID and a Port-ID, so the frame is complete without it
  // and a failure points at that TLV.
  Bytes const f = frame(cat({textTlv(1, "sw1"), textTlv(3, "Gi0/1"), tlv(c.type, c.value)}), static_cast<std::uint8_t>(version));
  CdpFrame out;
  ASSERT_EQ(decode(f, out), CdpVerdict::taken) << c.name;
  EXPECT_EQ(out.version, version);
  EXPECT_EQ(out.deviceId, "sw1");
  EXPECT_EQ(out.portId, "Gi0/1");
  c.check(out);
}

// Combine runs each case once per version; the suffix V1 or V2 keeps the two names apart.
INSTANTIATE_TEST_SUITE_P(EveryType, CdpDecoderTlv, ::testing::Combine(::testing::ValuesIn(tlvCases), ::testing::Values(1, 2)),
                         [](auto const& info) {
                           return std::string(std::get<0>(info.param).name) + "V" + std::to_string(std::get<1>(info.param));
                         });

// Unlike TlvCase, this holds the whole TLV area, because some cases break the TLV header itself
// and tlv() writes correct lengths.
struct BadCase {
  char const* name;
  Bytes tlvs;
};

// Apart from the two Device-ID cases, each starts with a valid Device-ID so that only the named
// defect can cause the verdict. TlvLengthBelowHeader claims 3 bytes where the header alone takes
// 4; TlvPastTheEnd claims 9 where 5 remain. In the address cases the list's inner count or lengths
// disagree with the TLV's size. The last case shows that a repeated TLV is checked for size
// although the first one counts.
std::vector<BadCase> const malformedCases = {
    {"NoDeviceId", textTlv(3, "Gi0/1")},
    {"EmptyDeviceId", textTlv(1, "")},
    {"TlvLengthBelowHeader", cat({textTlv(1, "sw1"), {0x00, 0x05, 0x00, 0x03}})},
    {"TlvPastTheEnd", cat({textTlv(1, "sw1"), {0x00, 0x05, 0x00, 0x09, 'a'}})},
    {"HalfATlvHeader", cat({textTlv(1, "sw1"), {0x00, 0x05}})},
    {"CapabilitiesOfThreeBytes", cat({textTlv(1, "sw1"), tlv(0x04, {0, 0, 1})})},
    {"NativeVlanOfThreeBytes", cat({textTlv(1, "sw1"), tlv(0x0a, {0, 0, 1})})},
    {"DuplexEmpty", cat({textTlv(1, "sw1"), tlv(0x0b, {})})},
    {"VoiceVlanReplyOfTwoBytes", cat({textTlv(1, "sw1"), tlv(0x0e, {1, 0})})},
    {"VoiceVlanQueryOfTwoBytes", cat({textTlv(1, "sw1"), tlv(0x0f, {1, 0})})},
    {"PowerOfOneByte", cat({textTlv(1, "sw1"), tlv(0x10, {1})})},
    {"MtuOfTwoBytes", cat({textTlv(1, "sw1"), tlv(0x11, {1, 2})})},
    {"TrustOfTwoBytes", cat({textTlv(1, "sw1"), tlv(0x12, {1, 2})})},
    {"CosOfTwoBytes", cat({textTlv(1, "sw1"), tlv(0x13, {1, 2})})},
    {"PrefixesNotInFives", cat({textTlv(1, "sw1"), tlv(0x07, {10, 0, 0, 0, 8, 1})})},
    {"AddressesCountTooHigh", cat({textTlv(1, "sw1"), tlv(0x02, {0, 0, 0, 2, 0x01, 0x01, 0xcc, 0x00, 0x04, 1, 2, 3, 4})})},
    {"AddressesBytesLeftOver", cat({textTlv(1, "sw1"), tlv(0x02, {0, 0, 0, 1, 0x01, 0x01, 0xcc, 0x00, 0x04, 1, 2, 3, 4, 9})})},
    {"AddressPastItsList", cat({textTlv(1, "sw1"), tlv(0x16, {0, 0, 0, 1, 0x01, 0x01, 0xcc, 0x00, 0x09, 1, 2, 3, 4})})},
    {"ProtocolPastItsList", cat({textTlv(1, "sw1"), tlv(0x16, {0, 0, 0, 1, 0x01, 0x09, 0xcc})})},
    {"AddressesWithoutCount", cat({textTlv(1, "sw1"), tlv(0x02, {0, 0, 1})})},
    {"SecondCapabilitiesWrongSize", cat({textTlv(1, "sw1"), tlv(0x04, {0, 0, 0, 1}), tlv(0x04, {1})})},
};

class CdpDecoderMalformed : public ::testing::TestWithParam<BadCase> {};

TEST_P(CdpDecoderMalformed, IsDroppedWhole) {
  // frame() computes a matching checksum over the broken TLVs, so the verdict comes from the
  // structure and not from the sum.
  EXPECT_EQ(verdictOf(frame(GetParam().tlvs)), CdpVerdict::malformed);
  EXPECT_EQ(verdictOf(frame(GetParam().tlvs, 1)), CdpVerdict::malformed);
}

INSTANTIATE_TEST_SUITE_P(Lengths, CdpDecoderMalformed, ::testing::ValuesIn(malformedCases),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(CdpDecoder, VersionsOtherThanOneAndTwoAreMalformed) {
  for (int v : {0, 3, 255}) EXPECT_EQ(verdictOf(frame(textTlv(1, "sw1"), static_cast<std::uint8_t>(v))), CdpVerdict::malformed) << v;
}

TEST(CdpDecoder, TheFirstOfTwoTlvsOfOneTypeCounts) {
  CdpFrame out;
  // Both repeats are well formed and differ from the first in value, so a decoder that let the
  // last one win would give "second" and 9.
  Bytes const f = frame(cat({textTlv(1, "first"), textTlv(1, "second"), tlv(0x0a, {0, 7}), tlv(0x0a, {0, 9})}));
  ASSERT_EQ(decode(f, out), CdpVerdict::taken);
  EXPECT_EQ(out.deviceId, "first");
  EXPECT_EQ(out.nativeVlan, 7);
}

TEST(CdpDecoder, ChecksumsOfBothRulesAreTakenAndNeitherIsAnError) {
  // Odd CDP parts whose last byte is below and above 0x80, where the two rules differ, and an
  // even one, where they agree.
  for (std::string last : {"a", "\x81", "\xff", "ab"}) {
    Bytes const tlvs = textTlv(1, "sw" + last);
    // The CDP part is the 4-byte header plus the TLVs. "swa" gives 4 + 7 = 11, odd; "swab" gives
    // 12, even, with no last byte left over for the rules to disagree on.
    bool const odd = (4 + tlvs.size()) % 2 == 1;
    for (Checksum rule : {Checksum::cdp, Checksum::rfc1071}) {
      EXPECT_EQ(verdictOf(frame(tlvs, 2, 180, rule)), CdpVerdict::taken) << last << " odd " << odd;
      EXPECT_EQ(verdictOf(frame(tlvs, 1, 180, rule)), CdpVerdict::taken) << last;
    }
    // Checksum::wrong flips the low bit of both checksum bytes, and the result must match neither
    // rule.
    EXPECT_EQ(verdictOf(frame(tlvs, 2, 180, Checksum::wrong)), CdpVerdict::checksumError) << last;
    if (odd) {
      Bytes cdp = {2, 180, 0, 0};
      cdp.insert(cdp.end(), tlvs.begin(), tlvs.end());
      // Guards the loop above: if both rules gave the same sum for an odd part, taking both frames
      // would prove nothing. For "a" the last byte counts as 0x0061 under one rule and 0x6100
      // under the other.
      EXPECT_NE(sumOf(cdp, Checksum::cdp), sumOf(cdp, Checksum::rfc1071)) << "the case shows no difference";
    }
  }
}

TEST(CdpDecoder, TheCdpRuleIsTheOneDocumented) {
  // "sw\x81": header 02 B4 cc cc, TLV 00 01 00 07 73 77 81. The last byte 0x81 counts as 0xFF80.
  Bytes const tlvs = textTlv(1, "sw\x81");
  // The words add up to 0x175B3; folding the carry back in gives 0x75B4, and its complement is the
  // checksum 0x8A4B. Working it out here by hand also keeps the test independent of sumOf().
  unsigned long sum = 0x02b4 + 0x0001 + 0x0007 + 0x7377 + 0xff80;
  while (sum > 0xffff) sum = (sum & 0xffff) + (sum >> 16);
  unsigned const checksum = ~sum & 0xffff;
  EXPECT_EQ(verdictOf(frame(tlvs, 2, 180, Checksum::asIs, checksum)), CdpVerdict::taken);
  Bytes cdp = {2, 180, 0, 0};
  cdp.insert(cdp.end(), tlvs.begin(), tlvs.end());
  // The checksum bytes must be zero while summing, as they are in this copy; the decoder's own
  // function then has to give the same 0x8A4B.
  EXPECT_EQ(host::cdpChecksum(cdp.data(), cdp.size(), false), checksum);
  EXPECT_EQ(verdictOf(frame(tlvs, 2, 180, Checksum::asIs, checksum ^ 1)), CdpVerdict::checksumError);
}

TEST(CdpDecoder, ATruncatedFrameIsNeverTaken) {
  Bytes const whole = neighborFrame("sw1", "Gi0/1", 180, cat({tlv(0x0a, {0, 10}), tlv(0x04, {0, 0, 0, 8})}));
  ASSERT_EQ(verdictOf(whole), CdpVerdict::taken);
  for (std::size_t len = 0; len < whole.size(); ++len) {
    Bytes const cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(len));
    // The first 22 bytes, 14 of Ethernet header and 8 of LLC/SNAP, are what identifies CDP. A
    // shorter cut cannot be recognised; from 22 on it is known as CDP, but the length field
    // promises more bytes than are there.
    EXPECT_EQ(verdictOf(cut), len < 22 ? CdpVerdict::notCdp : CdpVerdict::malformed) << len;
  }
}

TEST(CdpDecoder, TheLengthFieldSaysWhereCdpEnds) {
  Bytes f = neighborFrame("sw1", "Gi0/1");
  Bytes padded = f;
  padded.resize(f.size() + 30, 0);  // Ethernet padding after the CDP part
  // If the decoder read on to the end of the buffer, the padding would look like a TLV of type 0
  // and length 0, which is below the header size.
  EXPECT_EQ(verdictOf(padded), CdpVerdict::taken);
  Bytes shortField = f;
  // The length field also counts the 8 bytes of LLC/SNAP, so 11 leaves 3 for CDP, whose header
  // needs 4.
  shortField[13] = 8 + 3;  // less than the CDP header
  shortField[12] = 0;
  EXPECT_EQ(verdictOf(shortField), CdpVerdict::malformed);
}

TEST(CdpDecoder, ZeroLengthTextsAreEmptyAndAMaximalTlvIsRead) {
  CdpFrame out;
  // Empty text is accepted in these TLVs, although an empty Device-ID makes a frame malformed.
  Bytes const empties = frame(cat({textTlv(1, "sw1"), textTlv(3, ""), textTlv(5, ""), tlv(0x17, {})}));
  ASSERT_EQ(decode(empties, out), CdpVerdict::taken);
  EXPECT_EQ(out.portId, "");
  // With no bytes in the value there is no type byte to read, so the type stays unset.
  EXPECT_FALSE(out.locationType);
  // The largest 802.3 length, 1500: one Device-ID fills the CDP part.
  std::string const big(1500 - 8 - 4 - 4, 'x');
  // The text is 1484 bytes; 4 of TLV header, 4 of CDP header and 8 of LLC/SNAP bring the length
  // field to exactly 1500.
  Bytes const f = frame(textTlv(1, big));
  ASSERT_EQ(f.size(), 14u + 1500u);
  // out still holds the previous frame's result, so this also shows that a decode replaces the old
  // Device-ID.
  ASSERT_EQ(decode(f, out), CdpVerdict::taken);
  EXPECT_EQ(out.deviceId.size(), big.size());
  // A length field over 1500 is an EtherType: not CDP at all.
  Bytes over = frame(textTlv(1, big + "y"));
  // One byte more makes the field 1501, and the frame is turned away before its CDP content
  // matters.
  EXPECT_EQ(verdictOf(over), CdpVerdict::notCdp);
}

TEST(CdpDecoder, UnknownTlvsBeyondTheKeptAreCounted) {
  Bytes tlvs = textTlv(1, "sw1");
  for (unsigned t = 0; t < 20; ++t) {
    // TLV number t has type 0x100 + t and t bytes of value, so a kept entry can be traced to its
    // place in the frame.
    Bytes const u = tlv(0x100 + t, Bytes(t, 0x55));
    tlvs.insert(tlvs.end(), u.begin(), u.end());
  }
  CdpFrame out;
  ASSERT_EQ(decode(frame(tlvs), out), CdpVerdict::taken);
  EXPECT_EQ(out.unknownCount, CdpFrame::unknownMax);
  // unknownCount stops at the capacity of the array, while unknownSeen goes on counting all
  // twenty.
  EXPECT_EQ(out.unknownSeen, 20u);
  // The kept ones are the first in frame order: index 15 holds t = 15, with 15 bytes of value and
  // 4 of header.
  EXPECT_EQ(out.unknown[15].type, 0x10f);
  EXPECT_EQ(out.unknown[15].length, 4 + 15);
}

TEST(CdpDecoder, OtherFramesAreNotCdp) {
  Bytes f = neighborFrame("sw1", "Gi0/1");
  Bytes otherMac = f;
  // Each of the three edits touches a byte before the CDP part, so the checksum still holds and
  // the verdict rests on the address, SNAP type or length field alone.
  otherMac[5] = 0xcd;
  Bytes otherSnap = f;
  otherSnap[21] = 0x04;  // 0x2004: DTP, not CDP
  Bytes etherType = f;
  // 0x88CC is far above 1500, so the field is read as an EtherType (that of LLDP) and not as a
  // length.
  etherType[12] = 0x88;
  etherType[13] = 0xcc;
  for (Bytes const& b : {otherMac, otherSnap, etherType}) EXPECT_EQ(verdictOf(b), CdpVerdict::notCdp);
}

}  // namespace
