// Frames as the transmitter builds them, checked byte by byte, against an independent
// checksum and hand-worked sums, a byte-at-a-time model of the shortening rule, and tshark as an outside decoder.
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CdpFrameExample.h"
#include "trace/CdpTrace.h"
#include "strand/Pkt.h"
#include "tx/wire/CdpFrame.h"
#include "tx/wire/CdpProtocol.h"

namespace {

using namespace Cdp::Agent;
using Bytes = std::vector<U8>;

// 14 bytes of Ethernet header, 3 of LLC and 5 of SNAP; the CDP part starts at this offset.
constexpr std::size_t kHeaders = 22;  // Ethernet, LLC, SNAP
// A 4-byte CDP header, five text TLV heads of 4 bytes each, the 6-byte platform text and the
// 17-byte management address: 4 + 20 + 6 + 17 = 47. The four texts not included are Device-ID,
// Port-ID, software and system name.
constexpr std::size_t kFixedCdp = 47; // CDP part without the four texts

// Owns its strings, so a test can examine it long after the trace call that produced it.
struct Record {
  int level;
  std::string function;
  std::string message;
};

/// Collects the agent's trace records while alive; levels 0 to `last` on.
class TraceCapture : public Orba::TraceSink {
 public:
  // Installs itself as the process-wide sink. The destructor clears the sink instead of putting an
  // earlier one back, so captures must not be nested.
  explicit TraceCapture(int last = 9) {
    cdpTrace().levelsEnabledIs(0, last);
    Orba::traceSinkIs(this);
  }
  ~TraceCapture() override {
    Orba::traceSinkIs(nullptr);
    cdpTrace().levelsEnabledIs(0, 1);
  }
  void record(Orba::TraceRecord const& r) override {
    if (r.facility == "Cdp") records.push_back({r.level, r.function, std::string(r.message)});
  }
  // Returns copies, so the result stays valid while further records arrive.
  std::vector<Record> atLevel(int level) const {
    std::vector<Record> out;
    for (auto const& r : records) {
      if (r.level == level) out.push_back(r);
    }
    return out;
  }

  std::vector<Record> records;
};

/// Hands every text out of one reused buffer, as a source may, and logs each call with the
/// number of trace records emitted before it.
class ProbeSource final : public CdpFrameSource {
 public:
  // Without a capture to look at, each call is logged with a count of 0.
  explicit ProbeSource(CdpFrameFields f, TraceCapture const* seen = nullptr)
      : fields_(std::move(f)), seen_(seen) {}

  Strand::EthAddr const& srcAddr() override {
    log("srcAddr");
    return fields_.src;
  }
  Strand::EthAddr const& deviceAddr() override {
    log("deviceAddr");
    return fields_.device;
  }
  std::string const& portId() override { return text("portId", fields_.port); }
  std::string const& softwareVersion() override { return text("softwareVersion", fields_.software); }
  std::string const& hostName() override { return text("hostName", fields_.host); }
  Strand::IpAddr managementAddr() override {
    log("managementAddr");
    return fields_.management;
  }

  // Entries read like "portId@1": the method asked, then how many trace records there were at that
  // moment.
  std::vector<std::string> calls;

 private:
  void log(char const* name) {
    calls.push_back(std::string(name) + "@" + std::to_string(seen_ ? seen_->records.size() : 0));
  }
  // Each text overwrites the one before it in the shared buffer. A builder that keeps a reference
  // to one text while asking for the next would send the wrong bytes, which the frame comparisons
  // would show.
  std::string const& text(char const* name, std::string const& value) {
    log(name);
    scratch_ = value;
    return scratch_;
  }

  CdpFrameFields fields_;
  TraceCapture const* seen_;
  std::string scratch_;
};

CdpFrameFields example() { return exampleFrameFields(); }

// The addresses stay those of the worked example, so frames built from it differ only in these
// texts.
CdpFrameFields withTexts(std::string port, std::string software, std::string host) {
  CdpFrameFields f = example();
  f.port = std::move(port);
  f.software = std::move(software);
  f.host = std::move(host);
  return f;
}

/// `n` characters that differ from position to position and from one `seed` to another.
std::string pattern(std::size_t n, char seed) {
  std::string s(n, ' ');
  // 7 and 23 have no common factor, so 23 different characters pass before the sequence repeats:
  // offsets 0, 7, 14, 21, 5 and so on. A text shifted by a few bytes therefore does not compare
  // equal.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7) % 23);
  return s;
}

// Holds a copy of the bytes, so it does not depend on the packet they were built in.
struct Built {
  Bytes frame;
  U16 cdpLen;
};

Built build(CdpFrameSource& source) {
  Orba::Ptr<Strand::Pkt> pkt = Strand::globalPktManager()->newPkt();
  // Throws because a fatal gtest assertion needs a function that returns void.
  if (!pkt) throw std::runtime_error("no packet");
  U16 const cdpLen = doBuildCdpFrame(*pkt, source);
  return {Bytes(pkt->data(), pkt->data() + pkt->len()), cdpLen};
}

// Goes through ProbeSource, so even the plain tests run against a source that reuses its text
// buffer.
Built build(CdpFrameFields f) {
  ProbeSource source(std::move(f));
  return build(source);
}

/// The sum as CDP receivers take it: 16-bit big-endian words; a lone last byte v as the word
/// v below 0x80, else 0xFF00 + v - 1; folded.
U32 receiverSum(U8 const* p, std::size_t n) {
  // The checksum field is summed along with the rest, so an intact CDP part gives 0xFFFF. Carries
  // gather in the upper half of the 32 bits and are folded in at the end.
  U32 sum = 0;
  for (std::size_t i = 0; i + 1 < n; i += 2) sum += U32{p[i]} << 8 | p[i + 1];
  // For example 0x7F counts as 0x007F, but 0x80 counts as 0xFF7F and 0xFF as 0xFFFE. Padding the
  // odd byte with a zero byte, as RFC 1071 does, gives a different sum.
  if (n % 2) sum += p[n - 1] < 0x80 ? p[n - 1] : 0xFF00U + p[n - 1] - 1;
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

/// What every frame must hold whatever its texts.
void expectFramed(Built const& b) {
  std::size_t const cdpLen = b.cdpLen;
  ASSERT_EQ(b.frame.size(), kHeaders + cdpLen);
  // The Ethernet length field covers LLC and SNAP, 8 bytes, as well as the CDP part: 79 + 8 = 87,
  // or 0x57, for the worked example.
  EXPECT_EQ(std::size_t(b.frame[12] << 8 | b.frame[13]), cdpLen + 8);
  EXPECT_EQ(receiverSum(b.frame.data() + kHeaders, cdpLen), 0xFFFFU);
  // The management address is the last TLV and has a fixed size, so it can be found from the end
  // whatever the texts before it: 13 constant bytes, then the 4 of the address.
  Bytes const mgmtHead(b.frame.end() - 17, b.frame.end() - 4);
  EXPECT_EQ(mgmtHead, (Bytes{0x00, 0x16, 0x00, 0x11, 0, 0, 0, 1, 0x01, 0x01, 0xCC, 0x00, 0x04}));
}

std::string hex(Bytes const& b) {
  std::ostringstream os;
  // Printing each half separately keeps leading zeros, and shifting or masking turns the byte into
  // an int, which the stream prints as a number and not as a character.
  for (U8 v : b) os << std::hex << (v >> 4) << (v & 0xF) << ' ';
  return os.str();
}

// ---- the TLV writers

TEST(CdpEncode, TlvHasNetworkOrderHeaderAndNoTerminator) {
  struct Case {
    U16 type;
    std::string value;
  };
  // The 300-character value makes the length 304, or 0x0130, so the high byte of the length field
  // is checked with something other than zero.
  for (Case const& c : {Case{SYSNAME_TLV, ""}, Case{PORT_ID_TLV, "Ethernet1"},
                        Case{0x1234, pattern(300, 'a')}}) {
    SCOPED_TRACE(c.value.size());
    std::array<char, 400> buf;
    // A known filler shows any write outside the TLV, a string terminator included.
    buf.fill('\xEE');
    char* cursor = buf.data();
    encodeTLV(c.type, c.value.c_str(), cursor);
    std::size_t const n = c.value.size();
    // The writer moves the caller's cursor just past what it wrote, which is what lets TLVs be
    // written one after another.
    ASSERT_EQ(cursor, buf.data() + 4 + n);
    Bytes const head(buf.begin(), buf.begin() + 4);
    // The length counts the 4-byte head as well as the value, so an empty value gives 4.
    EXPECT_EQ(head, (Bytes{U8(c.type >> 8), U8(c.type), U8((n + 4) >> 8), U8(n + 4)}));
    EXPECT_EQ(std::string(buf.data() + 4, n), c.value);
    EXPECT_EQ(buf[4 + n], '\xEE') << "wrote past the value";
  }
}

TEST(CdpEncode, ManagementAddressIsSeventeenBytes) {
  std::array<U8, 20> buf;
  buf.fill(0xEE);
  char* cursor = reinterpret_cast<char*>(buf.data());
  encodeIP(*Strand::IpAddr::parse("192.168.1.254"), cursor);
  ASSERT_EQ(cursor, reinterpret_cast<char*>(buf.data()) + 17);
  // Compares 18 bytes: the 17 written and one of filler, which must have survived.
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 18),
            (Bytes{0x00, 0x16, 0x00, 0x11, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0xCC, 0x00, 0x04,
                   0xC0, 0xA8, 0x01, 0xFE, 0xEE}));
}

// ---- whole frames

Bytes const& exampleFrame() {
  // Built once on first use; the returned reference stays good for the rest of the run.
  static Bytes const frame = [] {
    Bytes f = {0x01, 0x00, 0x0C, 0xCC, 0xCC, 0xCC, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
               0x00, 0x57, 0xAA, 0xAA, 0x03, 0x00, 0x00, 0x0C, 0x20, 0x00, 0x02, 0x5A,
               0x2B, 0xF6, 0x00, 0x01, 0x00, 0x15};
    // Appends the characters alone, with no terminator, as on the wire.
    auto text = [&](std::string const& s) { f.insert(f.end(), s.begin(), s.end()); };
    text("00:11:22:33:44:55");
    f.insert(f.end(), {0x00, 0x03, 0x00, 0x0D});
    text("Ethernet1");
    f.insert(f.end(), {0x00, 0x05, 0x00, 0x07});
    text("1.0");
    f.insert(f.end(), {0x00, 0x06, 0x00, 0x0A});
    text("Norvik");
    f.insert(f.end(), {0x00, 0x14, 0x00, 0x07});
    text("sw1");
    f.insert(f.end(), {0x00, 0x16, 0x00, 0x11, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0xCC, 0x00,
                       0x04, 0x0A, 0x00, 0x00, 0x01});
    return f;
  }();
  return frame;
}

TEST(CdpFrame, WorkedExampleByteForByte) {
  Built const b = build(example());
  EXPECT_EQ(b.cdpLen, 79);
  // 22 bytes of headers and the 79-byte CDP part.
  ASSERT_EQ(exampleFrame().size(), 101U);
  ASSERT_EQ(b.frame.size(), exampleFrame().size());
  // Comparing byte by byte names the offset that differs.
  for (std::size_t i = 0; i < b.frame.size(); ++i) {
    EXPECT_EQ(b.frame[i], exampleFrame()[i]) << "offset " << i;
  }
  expectFramed(b);
}

TEST(CdpFrame, ChecksumHoldsForOddAndEvenLength) {
  for (std::string host : {"sw1", "sw12", "", "s"}) {
    SCOPED_TRACE(host);
    Built const b = build(withTexts("Ethernet1", "1.0", host));
    // 76 is the fixed 47 plus the 17-byte Device-ID, "Ethernet1" and "1.0"; the four names then
    // give lengths of 79, 80, 76 and 77.
    EXPECT_EQ(b.cdpLen, 76 + host.size());
    expectFramed(b);
  }
}

/// The worked example's texts with the system name `host` and the address 10.0.0.`last`, the
/// last byte of the CDP part.
CdpFrameFields withLastByte(std::string host, U8 last) {
  CdpFrameFields f = withTexts("Ethernet1", "1.0", std::move(host));
  // The low byte of the base address is zero, so the OR simply puts `last` in its place.
  f.management = Strand::IpAddr::fromHost(0x0A000000U | last);
  return f;
}

struct LastByteCase {
  char const* host;
  U8 last;
  U16 checksum;  // worked out by hand from the words of the CDP part
};
// Odd L (79) and even L (80), the last byte on both sides of 0x80.
constexpr LastByteCase kLastByteCases[] = {
    {"sw1", 0x01, 0x2BF6},  {"sw1", 0x7F, 0x2B78},  {"sw1", 0x80, 0x2C77},  {"sw1", 0x81, 0x2C76},
    {"sw1", 0xC8, 0x2C2F},  {"sw1", 0xFE, 0x2BF9},  {"sw1", 0xFF, 0x2BF8},  {"sw12", 0x01, 0x9658},
    {"sw12", 0x7F, 0x95DA}, {"sw12", 0x80, 0x95D9}, {"sw12", 0x81, 0x95D8}, {"sw12", 0xC8, 0x9591},
    {"sw12", 0xFE, 0x955B}, {"sw12", 0xFF, 0x955A},
};

// With the odd length, going from 0x7F to 0x80 lifts the checksum from 0x2B78 to 0x2C77, because
// the lone byte's word jumps from 0x007F to 0xFF7F. With the even length that byte is the low half
// of a full word, and the checksum just falls by one, from 0x95DA to 0x95D9.
TEST(CdpFrame, ChecksumOfOddAndEvenLengthByLastByte) {
  for (LastByteCase const& c : kLastByteCases) {
    SCOPED_TRACE(std::string(c.host) + " last byte " + std::to_string(c.last));
    Built const b = build(withLastByte(c.host, c.last));
    ASSERT_EQ(b.cdpLen, 76 + std::strlen(c.host));
    EXPECT_EQ(b.frame.back(), c.last);
    // The checksum sits 2 bytes into the CDP part, at frame offset 24.
    EXPECT_EQ(U16(b.frame[24] << 8 | b.frame[25]), c.checksum);
    expectFramed(b);
    // Builder and decoder must agree on the odd-byte rule, so the decoder judges the same frames.
    auto const d = decodeCdpFrame(b.frame.data(), b.frame.size());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->checksumValid);
  }
}

TEST(CdpFrame, TextsEndAtFirstNulAndMayBeEmpty) {
  struct Case {
    std::string port, software, host;
    std::string wantPort, wantSoftware, wantHost;
  };
  using namespace std::string_literals;
  // The `s` suffix matters: a plain literal would be cut at the embedded NUL before the builder
  // ever saw it.
  Case const cases[] = {
      {"Ethernet1", "1.0", "", "Ethernet1", "1.0", ""},
      {"", "", "", "", "", ""},
      {"Eth\0ernet1"s, "1.0\0beta"s, "\0sw1"s, "Eth", "1.0", ""},
      // Long only up to the NUL: nothing to shorten.
      {"Et\0"s + pattern(1000, 'a'), "1.0", "sw1", "Et", "1.0", "sw1"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.wantPort + "/" + c.wantSoftware + "/" + c.wantHost);
    TraceCapture traces(1);
    Built const b = build(withTexts(c.port, c.software, c.host));
    expectFramed(b);
    EXPECT_EQ(b.cdpLen, kFixedCdp + 17 + c.wantPort.size() + c.wantSoftware.size() +
                            c.wantHost.size());
    auto const s = decodeCdpFrame(b.frame.data(), b.frame.size());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->portId, c.wantPort);
    EXPECT_EQ(s->softwareVersion, c.wantSoftware);
    EXPECT_EQ(s->hostName, c.wantHost);
    EXPECT_TRUE(traces.records.empty());
    if (c.wantHost.empty()) {
      // An empty system name is still sent, as a bare head of length 4. It lies just before the
      // 17-byte management address, hence the offsets from the end.
      EXPECT_EQ(Bytes(b.frame.end() - 21, b.frame.end() - 17), (Bytes{0x00, 0x14, 0x00, 0x04}));
    }
  }
}

TEST(CdpFrame, NoPacketRoomBuildsNothing) {
  TraceCapture traces(1);
  Orba::Ptr<Strand::Pkt> pkt = Strand::globalPktManager()->newPkt();
  ASSERT_TRUE(pkt);
  // Leaves 100 bytes, one fewer than the 101 the example frame needs.
  ASSERT_TRUE(pkt->newSharedHeadData(Strand::Pkt::capacity - 100));
  CdpFrameFields f = example();
  // Failure is reported as length 0 and a single level-0 record, and the packet keeps the length
  // it had.
  EXPECT_EQ(doBuildCdpFrame(*pkt, f), 0);
  EXPECT_EQ(pkt->len(), Strand::Pkt::capacity - 100);
  EXPECT_EQ(traces.atLevel(0).size(), 1U);
}

// ---- texts over the budget

std::array<std::size_t, 4> lengthsOf(CdpFrameSummary const& s) {
  return {s.deviceId.size(), s.portId.size(), s.softwareVersion.size(), s.hostName.size()};
}

/// The rule as stated: a byte at a time off the software text, then the system name, then the
/// Port-ID; the Device-ID never.
std::array<std::size_t, 4> shortenedInOrder(std::array<std::size_t, 4> n) {
  // The indices give the order of sacrifice; 0 is missing because the Device-ID is not cut. For
  // lengths 17, 9, 500 and 3 the total is 529, which is 86 over 443, so the software ends at 414
  // and nothing else changes.
  for (std::size_t const i : {2, 3, 1}) {
    while (n[0] + n[1] + n[2] + n[3] > cdpTextBudget && n[i] > 0) --n[i];
  }
  return n;
}

/// Builds a frame with texts of these lengths from a buffer-reusing source; checks that it
/// fits, keeps the other TLVs, and cuts each text to a prefix of `want` bytes.
Built expectShortened(std::size_t port, std::size_t software, std::size_t host,
                      std::array<std::size_t, 4> const& want) {
  std::string const p = pattern(port, 'A'), s = pattern(software, 'a'), h = pattern(host, '0');
  ProbeSource source(withTexts(p, s, h));
  Built b = build(source);
  expectFramed(b);
  // The patterns used here are plain ASCII, so a cut can fall at any byte and an overlong frame
  // fills the budget exactly. Multi-byte text can end a little short of it.
  std::size_t const texts = std::min<std::size_t>(17 + port + software + host, cdpTextBudget);
  EXPECT_EQ(b.frame.size(), kHeaders + kFixedCdp + texts);
  EXPECT_LE(b.frame.size(), 512U);
  auto const d = decodeCdpFrame(b.frame.data(), b.frame.size());
  EXPECT_TRUE(d);
  // Returns by hand, since ASSERT cannot be used in a function that returns a value.
  if (!d) return b;
  EXPECT_EQ(lengthsOf(*d), want);
  EXPECT_EQ(d->deviceId, "00:11:22:33:44:55");
  EXPECT_EQ(d->portId, p.substr(0, want[1]));
  EXPECT_EQ(d->softwareVersion, s.substr(0, want[2]));
  EXPECT_EQ(d->hostName, h.substr(0, want[3]));
  EXPECT_EQ(d->platform, "Norvik");
  EXPECT_EQ(d->managementAddr, example().management);
  return b;
}

TEST(CdpFrameShortening, BoundaryAndRule) {
  struct Case {
    std::size_t port, software, host;
    std::array<std::size_t, 4> want;
    char const* cuts;  // the level-1 record's list, empty when none is due
  };
  // The budget is 512 - 22 - 47 = 443. For {300, 300, 300} the total is 917, or 474 too many: all
  // 300 come off the software and 174 off the system name. The expected list follows the order of
  // the TLVs, not the order of cutting, and leaves out texts that lost nothing.
  Case const cases[] = {
      {9, 200, 217, {17, 9, 200, 217}, ""},                       // 443: fits
      {9, 200, 218, {17, 9, 199, 218}, "Software by 1"},          // 444
      {200, 200, 80, {17, 200, 146, 80}, "Software by 54"},       // the port name stays whole
      {9, 500, 3, {17, 9, 414, 3}, "Software by 86"},             // over at the second
      {9, 3, 1000, {17, 9, 0, 417}, "Software by 3, System name by 583"},  // over at the last
      {300, 300, 300, {17, 300, 0, 126}, "Software by 300, System name by 174"},
      {1000, 3, 3, {17, 426, 0, 0}, "Port-ID by 574, Software by 3, System name by 3"},
      {500, 400, 5, {17, 426, 0, 0}, "Port-ID by 74, Software by 400, System name by 5"},
      {200000, 0, 200000, {17, 426, 0, 0}, "Port-ID by 199574, System name by 200000"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.port) + "/" + std::to_string(c.software) + "/" +
                 std::to_string(c.host));
    TraceCapture traces(1);
    Built const b = expectShortened(c.port, c.software, c.host, c.want);
    std::size_t const total = 17 + c.port + c.software + c.host;
    // The frame reaches 512 bytes exactly when the texts fill or exceed the budget, and stays
    // shorter otherwise.
    EXPECT_EQ(b.frame.size() == 512, total >= cdpTextBudget);
    auto const warnings = traces.atLevel(1);
    if (*c.cuts == '\0') {
      EXPECT_TRUE(traces.records.empty());
      continue;
    }
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].function, "doBuildCdpFrame");
    std::string const& m = warnings[0].message;
    EXPECT_NE(m.find(c.cuts), std::string::npos) << m;
    // The warning must also give the total before shortening.
    EXPECT_NE(m.find(std::to_string(total)), std::string::npos) << m;
    EXPECT_EQ(m.find("Device-ID"), std::string::npos) << m;
  }
}

TEST(CdpFrameShortening, MatchesTheRuleByteAtATime) {
  // 142 is where three equal texts just fill the budget: 17 + 3 * 142 = 443. 426 is what a single
  // text has beside the Device-ID. Their neighbours test either side of those limits.
  std::size_t const lengths[] = {0, 1, 100, 141, 142, 143, 204, 205, 212, 426, 427, 1000};
  TraceCapture traces(1);  // keeps the warnings off stderr
  for (std::size_t p : lengths) {
    for (std::size_t s : lengths) {
      for (std::size_t h : lengths) {
        SCOPED_TRACE(std::to_string(p) + "/" + std::to_string(s) + "/" + std::to_string(h));
        expectShortened(p, s, h, shortenedInOrder({17, p, s, h}));
        // Stops at the first bad combination; otherwise one mistake could repeat over 1728 of
        // them.
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

std::string times(std::string_view unit, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

TEST(CdpFrameShortening, CutsOnlyBetweenCharacters) {
  struct Case {
    char const* name;
    std::string port, software, host;
    std::string wantPort, wantSoftware, wantHost;
    char const* cuts;
  };
  std::string const e2 = "\xC3\xA9", e3 = "\xE2\x82\xAC", e4 = "\xF0\x9F\x98\x80";
  // Take "three-byte": 17 + 1 + 600 is 618, 175 over, which leaves 425 bytes for the software.
  // That would split a character, so 141 whole ones, 423 bytes, remain and the cut is 177. The
  // extra bytes are given up and not offered to another text.
  Case const cases[] = {
      // 617 + 3 bytes over a budget of 443: the software text would end in the middle of one.
      {"two-byte", "EEE", times(e2, 300), "", "EEE", times(e2, 211), "", "Software by 178"},
      {"three-byte", "E", times(e3, 200), "", "E", times(e3, 141), "", "Software by 177"},
      {"four-byte", "E", times(e4, 150), "", "E", times(e4, 106), "", "Software by 176"},
      {"system name", "EEE", times(e2, 5), times(e2, 300), "EEE", "", times(e2, 211),
       "Software by 10, System name by 178"},
      {"Port-ID", "x" + times(e2, 300), "", "", "x" + times(e2, 212), "", "", "Port-ID by 176"},
      // Not UTF-8: cut where the budget ends.
      {"latin-1", "EEE", std::string(600, '\xE9'), "", "EEE", std::string(423, '\xE9'), "",
       "Software by 177"},
      {"stray continuations", "EEE", std::string(600, '\x80'), "", "EEE",
       std::string(423, '\x80'), "", "Software by 177"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    TraceCapture traces(1);
    ProbeSource source(withTexts(c.port, c.software, c.host));
    Built const b = build(source);
    expectFramed(b);
    // Worked from the expected texts because a cut at a character boundary can leave the frame
    // under 512 bytes; "two-byte" ends at 511.
    EXPECT_EQ(b.frame.size(), kHeaders + kFixedCdp + 17 + c.wantPort.size() +
                                  c.wantSoftware.size() + c.wantHost.size());
    auto const d = decodeCdpFrame(b.frame.data(), b.frame.size());
    ASSERT_TRUE(d);
    // Sizes first: a failing compare of the texts themselves prints hundreds of escapes.
    EXPECT_EQ(d->portId.size(), c.wantPort.size());
    EXPECT_EQ(d->softwareVersion.size(), c.wantSoftware.size());
    EXPECT_EQ(d->hostName.size(), c.wantHost.size());
    EXPECT_TRUE(d->portId == c.wantPort && d->softwareVersion == c.wantSoftware &&
                d->hostName == c.wantHost);
    auto const warnings = traces.atLevel(1);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_NE(warnings[0].message.find(std::string("shortened ") + c.cuts), std::string::npos)
        << warnings[0].message;
  }
}

// ---- frames built one after another: nothing of one carries into the next

/// The frame as written with every TLV traced.
Bytes tracedFrame(CdpFrameFields f) {
  cdpTrace().levelEnabledIs(8, true);
  Bytes frame = build(std::move(f)).frame;
  cdpTrace().levelEnabledIs(8, false);
  return frame;
}

TEST(CdpFrameReuse, EachFrameIsTheOneItsOwnValuesMake) {
  using namespace std::string_literals;
  CdpFrameFields const base = example();
  std::vector<CdpFrameFields> sources;
  // Port-IDs of every short length and some long ones, each on the same identity.
  for (std::size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 40, 300}) {
    // Software and system name stay the same from one source to the next, so only the Port-ID may
    // change the frame.
    sources.push_back(withTexts(pattern(n, 'E'), base.software, base.host));
  }
  // Follows each changed source with the base again, so a value that lingers is caught both when
  // it arrives and when it should be gone.
  auto changed = [&](auto change) {
    CdpFrameFields f = base;
    change(f);
    sources.push_back(f);
    sources.push_back(base);
  };
  changed([](CdpFrameFields& f) { f.software = "1.1"; });
  changed([](CdpFrameFields& f) { f.software = ""; });
  changed([](CdpFrameFields& f) { f.software = "1.0\0x"s; });
  changed([](CdpFrameFields& f) { f.host = "sw2"; });
  changed([](CdpFrameFields& f) { f.host = pattern(30, 'h'); });
  changed([](CdpFrameFields& f) { f.host = "s\0w1"s; });
  changed([](CdpFrameFields& f) { f.management = *Strand::IpAddr::parse("10.0.0.2"); });
  changed([](CdpFrameFields& f) { f.device = Strand::EthAddr(0x02, 0, 0, 0, 0, 0x01); });
  changed([](CdpFrameFields& f) { f.src = Strand::EthAddr(0x02, 0, 0, 0, 0, 0x02); });
  changed([](CdpFrameFields& f) { f.port = "Eth\0ernet1"s; });
  // The identity of the last frame fits beside a short Port-ID only: a longer one must cut it.
  CdpFrameFields const roomy = withTexts("Et1", pattern(200, 's'), pattern(220, 'h'));
  sources.push_back(roomy);
  sources.push_back(withTexts("Ethernet1", roomy.software, roomy.host));
  sources.push_back(withTexts(pattern(30, 'P'), roomy.software, roomy.host));
  sources.push_back(roomy);
  // A long Port-ID and a new system name beside the cached software text, which no longer fits.
  sources.push_back(withTexts(pattern(300, 'P'), roomy.software, "sw9"));
  sources.push_back(roomy);

  TraceCapture traces(1);  // the cut frames warn
  // The order of the sources is part of the test. Each is built first after a different one, then
  // after itself, then with its TLVs traced, and the three frames must be identical.
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE("source " + std::to_string(i));
    CdpFrameFields const& f = sources[i];
    Built const first = build(f);
    expectFramed(first);
    Built const again = build(f);
    EXPECT_EQ(again.frame, first.frame);
    Bytes const traced = tracedFrame(f);
    EXPECT_EQ(first.frame, traced) << hex(first.frame) << "\n" << hex(traced);
  }
}

// ---- traces and the order the source is read in

TEST(CdpFrameTrace, LevelEightNamesEachTlv) {
  TraceCapture traces;
  // The source looks at the same capture the builder traces into, which is how reads and trace
  // records can be put in one order.
  ProbeSource source(example(), &traces);
  Built const b = build(source);
  std::string const tlv = "void Cdp::Agent::encodeTLV(U16, const char*, char*&) tlvId: ";
  std::vector<std::string> const want = {
      tlv + "1 value: 00:11:22:33:44:55", tlv + "3 value: Ethernet1",
      tlv + "5 value: 1.0",               tlv + "6 value: Norvik",
      tlv + "20 value: sw1",              "void Cdp::Agent::encodeIP(Strand::IpAddr, char*&) Ip: 10.0.0.1"};
  ASSERT_EQ(traces.records.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(traces.records[i].level, 8);
    EXPECT_EQ(traces.records[i].message, want[i]);
    // The first five records come from the text writer, and the last from the address writer.
    EXPECT_EQ(traces.records[i].function, i + 1 < want.size() ? "encodeTLV" : "encodeIP");
  }
  // Each value is read just before its TLV: the software after Port-ID's record and before
  // Platform's, the management address after System name's.
  EXPECT_EQ(source.calls, (std::vector<std::string>{"srcAddr@0", "deviceAddr@0", "portId@1",
                                                    "softwareVersion@2", "hostName@4",
                                                    "managementAddr@5"}));
  // Tracing must not alter the bytes that are sent.
  EXPECT_EQ(b.frame, exampleFrame());
}

TEST(CdpFrameTrace, ShortenedTextsAreTracedOnceAsSent) {
  TraceCapture traces;
  // 17 + 9 + 600 + 3 is 629, which is 186 over, so 414 characters of the software text should be
  // sent and traced.
  ProbeSource source(withTexts("Ethernet1", pattern(600, 'a'), "sw1"), &traces);
  Built const b = build(source);
  expectFramed(b);
  std::vector<std::string> tlvIds;
  for (auto const& r : traces.atLevel(8)) {
    // Takes the number between "tlvId: ", 7 characters long, and the next space. The address
    // record has no such field and is listed by its function name instead.
    std::size_t const at = r.message.find("tlvId: ");
    tlvIds.push_back(at == std::string::npos ? r.function
                                             : r.message.substr(at + 7, r.message.find(' ', at + 7) - at - 7));
  }
  EXPECT_EQ(tlvIds, (std::vector<std::string>{"1", "3", "5", "6", "20", "encodeIP"}));
  // The third level-8 record belongs to the software TLV; `atLevel` has already left out the
  // level-1 warning.
  auto const software = traces.atLevel(8).at(2).message;
  EXPECT_EQ(software.substr(software.find("value: ") + 7), pattern(414, 'a'));
  // Even when shortening, the texts are asked for in TLV order.
  ASSERT_EQ(source.calls.size(), 6U);
  EXPECT_EQ(source.calls[3].rfind("softwareVersion@2", 0), 0U);
  // The count after "@" is left open, so the test does not fix when the warning is recorded
  // relative to this read.
  EXPECT_EQ(source.calls[4].rfind("hostName@", 0), 0U);
}

TEST(CdpFrameTrace, NothingBelowTheEnabledLevel) {
  // Level 8 stays off here, so the first build leaves no record and the second only its shortening
  // warning.
  TraceCapture traces(7);
  build(example());
  build(withTexts("Ethernet1", "1.0", pattern(500, 'a')));
  ASSERT_EQ(traces.records.size(), 1U);
  EXPECT_EQ(traces.records[0].level, 1);
}

// ---- the decoder

TEST(CdpDecode, WorkedExample) {
  auto const s = decodeCdpFrame(exampleFrame().data(), exampleFrame().size());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->srcAddr, example().src);
  EXPECT_EQ(s->version, 2);
  EXPECT_EQ(s->ttl, 90);
  EXPECT_EQ(s->checksum, 0x2BF6);
  EXPECT_TRUE(s->checksumValid);
  EXPECT_EQ(s->deviceId, "00:11:22:33:44:55");
  EXPECT_EQ(s->portId, "Ethernet1");
  EXPECT_EQ(s->softwareVersion, "1.0");
  EXPECT_EQ(s->platform, "Norvik");
  EXPECT_EQ(s->hostName, "sw1");
  EXPECT_EQ(s->managementAddr, example().management);

  Bytes padded = exampleFrame();  // minimum-size padding or a frame check sequence
  // The decoder has to go by the 802.3 length and not by the size of the buffer, or these bytes
  // would enter the checksum.
  padded.insert(padded.end(), 4, 0);
  auto const p = decodeCdpFrame(padded.data(), padded.size());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->hostName, "sw1");
  EXPECT_TRUE(p->checksumValid);

  Bytes zeroPadded = exampleFrame();  // the same odd-length frame summed by RFC 1071
  // The last byte is 0x01. Zero padding makes it the word 0x0100 where the receiver's rule makes
  // it 0x0001, a difference of 0xFF: 0x2BF6 - 0xFF = 0x2AF7.
  zeroPadded[24] = 0x2A;
  zeroPadded[25] = 0xF7;
  auto const z = decodeCdpFrame(zeroPadded.data(), zeroPadded.size());
  ASSERT_TRUE(z);
  EXPECT_FALSE(z->checksumValid);
}

TEST(CdpDecode, MalformedInput) {
  Bytes const& good = exampleFrame();
  // Each proper prefix must be refused, since the length field then promises more than there is.
  for (std::size_t n = 0; n < good.size(); ++n) {
    Bytes const cut(good.begin(), good.begin() + n);  // exact size: overreads hit the sanitizer
    EXPECT_FALSE(decodeCdpFrame(cut.data(), cut.size())) << "cut to " << n;
  }
  EXPECT_FALSE(decodeCdpFrame(nullptr, 0));

  struct Case {
    std::size_t offset;
    U8 value;
    // "reject" means no summary at all; with the other two the frame still decodes, and only the
    // named part of the result is affected.
    char const* what;  // "reject", "bad sum", "no address"
  };
  Case const cases[] = {
      {12, 0x06, "reject"},     {13, 11, "reject"},      // 802.3 length: a type, too short
      {14, 0x42, "reject"},     {21, 0x01, "reject"},    // not SNAP, not CDP
      {29, 3, "reject"},        {28, 0xFF, "reject"},    // TLV length under 4, past the end
      {30, 'X', "bad sum"},     {91, 0, "no address"},   // address count 0
      {93, 0xFF, "no address"}, {95, 0x01, "no address"},  // protocol, address length too long
      {94, 0x81, "no address"},  // not IP
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.offset);
    // Each case starts from a fresh copy, so just one byte is wrong at a time.
    Bytes f = good;
    f[c.offset] = c.value;
    auto const s = decodeCdpFrame(f.data(), f.size());
    if (std::string(c.what) == "reject") {
      EXPECT_FALSE(s);
      continue;
    }
    ASSERT_TRUE(s);
    bool const badSum = std::string(c.what) == "bad sum";
    if (badSum) {
      EXPECT_FALSE(s->checksumValid);
    }
    // In the remaining cases the address alone is missing; spoiling a text byte must not lose it.
    EXPECT_EQ(s->managementAddr.has_value(), badSum);
  }

  // Any single byte changed: never reads outside, never makes up more text than was sent.
  for (std::size_t i = 12; i < good.size(); ++i) {
    for (U8 v : {U8{0x00}, U8{0x01}, U8{0x7F}, U8{0xFF}}) {
      Bytes f = good;
      f[i] = v;
      if (auto const s = decodeCdpFrame(f.data(), f.size())) {
        EXPECT_LE(s->deviceId.size() + s->portId.size() + s->softwareVersion.size() +
                      s->platform.size() + s->hostName.size(),
                  good.size() - kHeaders);
      }
    }
  }
}

// ---- tshark as an outside decoder

bool haveTshark() { return std::system("command -v tshark >/dev/null 2>&1") == 0; }

// The process id in the name keeps test processes running side by side from sharing a file, and
// the destructor removes it.
struct PcapFile {
  explicit PcapFile(std::string const& name)
      : path(std::filesystem::path(testing::TempDir()) /
             (std::to_string(::getpid()) + "-" + name)) {}
  ~PcapFile() { std::filesystem::remove(path); }
  void write(std::vector<Built> const& frames) const {
    pcap_t* p = pcap_open_dead(DLT_EN10MB, 65535);
    ASSERT_TRUE(p);
    pcap_dumper_t* d = pcap_dump_open(p, path.c_str());
    ASSERT_TRUE(d) << pcap_geterr(p);
    for (Built const& b : frames) {
      // Zero-initialised, so the timestamps are fixed; equal lengths mark each packet as captured
      // whole.
      pcap_pkthdr h{};
      h.caplen = h.len = static_cast<bpf_u_int32>(b.frame.size());
      pcap_dump(reinterpret_cast<u_char*>(d), &h, b.frame.data());
    }
    // Closing the dump writes out what is buffered, so the file is complete before tshark opens
    // it.
    pcap_dump_close(d);
    pcap_close(p);
  }
  std::filesystem::path path;
};

std::vector<std::string> splitOn(std::string const& s, char sep) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream is(s);
  while (std::getline(is, field, sep)) out.push_back(field);
  // `getline` yields no field after a final separator, so "a\t" would give one field instead of
  // two. Adding it keeps the column count right when the last value is empty.
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

TEST(CdpFrameTshark, DecodesEveryTlv) {
  if (!haveTshark()) GTEST_SKIP() << "tshark is not on PATH; install it (wireshark's tshark)";
  using namespace std::string_literals;
  std::vector<CdpFrameFields> sources = {
      example(),
      withTexts("Ethernet1", "1.0", "sw12"),
      withTexts("Ethernet2", "2.1", ""),
      withTexts("Eth\0x"s, "1.0", "sw\0"s),
      withTexts(pattern(9, 'A'), pattern(200, 'a'), pattern(217, '0')),
      withTexts(pattern(9, 'A'), pattern(200, 'a'), pattern(218, '0')),
      withTexts(pattern(300, 'A'), pattern(301, 'a'), pattern(302, '0')),
  };
  sources[2].management = *Strand::IpAddr::parse("192.168.200.7");
  for (LastByteCase const& c : kLastByteCases) sources.push_back(withLastByte(c.host, c.last));
  std::vector<Built> frames;
  std::vector<CdpFrameSummary> want;
  {
    // Lives only while the frames are built, since three of them are over the budget and warn.
    TraceCapture traces(1);
    for (auto const& s : sources) {
      frames.push_back(build(s));
      auto d = decodeCdpFrame(frames.back().frame.data(), frames.back().frame.size());
      ASSERT_TRUE(d);
      want.push_back(*d);
    }
  }
  PcapFile file("cdp-frames.pcap");
  file.write(frames);
  std::string const errors = file.path.string() + ".err";
  // Fields come out tab-separated, one line per frame, in the order they are indexed below. Errors
  // go to a file of their own so they cannot mix with the fields and can be shown if tshark fails.
  std::string const cmd = "tshark -r '" + file.path.string() +
                          "' -T fields -E separator=/t -e cdp.deviceid -e cdp.portid"
                          " -e cdp.software_version -e cdp.platform -e cdp.system_name"
                          " -e cdp.nrgyz.ip_address -e cdp.checksum.status -e cdp.tlv.type 2>'" +
                          errors + "'";
  std::string out;
  if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    // Output may arrive in pieces; reading continues until `fread` returns nothing.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    EXPECT_EQ(::pclose(pipe), 0) << std::ifstream(errors).rdbuf();
  }
  std::filesystem::remove(errors);
  std::vector<std::string> const lines = splitOn(out, '\n');
  // This must hold before the lines are indexed by frame number.
  ASSERT_EQ(lines.size(), frames.size() + 1) << out;  // the last line ends in a newline
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1) + ": " + hex(frames[i].frame));
    std::vector<std::string> const f = splitOn(lines[i], '\t');
    ASSERT_EQ(f.size(), 8U) << lines[i];
    EXPECT_EQ(f[0], want[i].deviceId);
    EXPECT_EQ(f[1], want[i].portId);
    EXPECT_EQ(f[2], want[i].softwareVersion);
    EXPECT_EQ(f[3], "Norvik");
    EXPECT_EQ(f[4], want[i].hostName);
    EXPECT_EQ(f[5], sources[i].management.stringValue());
    EXPECT_EQ(f[7], "0x0001,0x0003,0x0005,0x0006,0x0014,0x0016");
    EXPECT_EQ(f[6], "1") << "tshark: bad checksum";
    expectFramed(frames[i]);
  }
  // Whatever the texts, the decoded ones are what the sources said, cut at NUL and to fit.
  EXPECT_EQ(want[3].portId, "Eth");
  EXPECT_EQ(want[3].hostName, "sw");
  EXPECT_EQ(want[5].softwareVersion, pattern(199, 'a'));
  EXPECT_EQ(want[5].hostName, pattern(218, '0'));
}

}  // namespace
