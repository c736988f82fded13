// Any bytes as a frame received on one interface. The first byte chooses whether the CDP
// checksum is made right first (so that the TLVs are reached) and by which rule. What the
// table then lists, and how it counts the frame, must equal what a second, simple reading of
// the bytes below finds.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/neighbors/NeighborReport.h"
#include "host/neighbors/NeighborTable.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// The enumerators must keep the order of the table's own verdicts, because the two are compared as
// plain integers.
enum class Verdict { notCdp, malformed, checksumError, taken };

// Big-endian, and without a bounds check: the caller must know that b[i + 1] exists.
unsigned at16(Bytes const& b, std::size_t i) { return unsigned{b[i]} << 8 | b[i + 1]; }
unsigned long at32(Bytes const& b, std::size_t i) { return static_cast<unsigned long>(at16(b, i)) << 16 | at16(b, i + 2); }

// Ones' complement sum of big-endian 16-bit words. The two rules differ only in the odd last byte:
// RFC 1071 takes it as a high byte, while the CDP rule takes it as a low byte, and from 0x80 on as
// 0xff00 + v - 1. A last 0x05 adds 0x0500 or 0x0005, a last 0x81 adds 0x8100 or 0xff80.
unsigned sum(Bytes const& b, std::size_t from, std::size_t len, bool rfc) {
  unsigned long s = 0;
  for (std::size_t i = 0; i < len; ++i) {
    unsigned const v = b[from + i];
    if (i % 2 == 0 && i + 1 == len) s += rfc ? v << 8 : v < 0x80 ? v : 0xff00 + v - 1;
    else s += i % 2 == 0 ? v << 8 : v;
  }
  while (s > 0xffff) s = (s & 0xffff) + (s >> 16);
  return static_cast<unsigned>(s);
}

/// The model's reading: the verdict and, per type, the first TLV's value.
struct Reading {
  Verdict verdict = Verdict::notCdp;
  unsigned version = 0;
  unsigned ttl = 0;
  std::map<unsigned, std::string> first;
  std::vector<std::pair<unsigned, unsigned>> unknown;  // type, whole length
};

/// Entries of an address list, or nothing when they do not fill it exactly.
std::optional<unsigned long> addressCount(std::string const& v) {
  // Copied to unsigned bytes, since a plain char from 0x80 up could turn negative in the length
  // arithmetic.
  Bytes const b(v.begin(), v.end());
  if (b.size() < 4) return std::nullopt;
  unsigned long const n = at32(b, 0);
  std::size_t i = 4;
  // A huge count cannot run long: each entry takes at least 4 bytes, so the bounds checks end the
  // loop. With a count of 1 and the entry 01 01 cc 00 04 plus 4 address bytes, i goes from 4 to 4
  // + 4 + 1 + 4 = 13, which must be the size.
  for (unsigned long k = 0; k < n; ++k) {
    // The first test makes b[i + 1] readable for the second, which in turn makes the two address
    // length bytes readable.
    if (i + 2 > b.size() || i + 4 + b[i + 1] > b.size()) return std::nullopt;
    std::size_t const alen = at16(b, i + 2 + b[i + 1]);
    i += 4 + b[i + 1] + alen;
    if (i > b.size()) return std::nullopt;
  }
  if (i != b.size()) return std::nullopt;
  return n;
}

// A wrong size makes the whole frame malformed, even in a repeated TLV. Later code relies on these
// sizes when it indexes into values without checking again.
bool sizeHolds(unsigned type, std::string const& v) {
  switch (type) {
    case 0x02: case 0x16: return addressCount(v).has_value();
    case 0x07: return v.size() % 5 == 0;
    case 0x04: case 0x11: return v.size() == 4;
    case 0x0a: case 0x10: return v.size() == 2;
    case 0x0b: case 0x12: case 0x13: return v.size() == 1;
    case 0x0e: return v.size() == 3;
    case 0x0f: return v.size() == 1 || v.size() == 3;
    default: return true;
  }
}

// The gaps 0x08, 0x0c and 0x0d count as unknown, as do 0 and everything above 0x17.
bool known(unsigned type) { return (type >= 1 && type <= 7) || (type >= 9 && type <= 0x0b) || (type >= 0x0e && type <= 0x17); }

Reading read(Bytes const& f) {
  Reading r;
  Bytes const head = {0x01, 0x00, 0x0c, 0xcc, 0xcc, 0xcc};
  Bytes const snap = {0xaa, 0xaa, 0x03, 0x00, 0x00, 0x0c, 0x20, 0x00};
  // 22 bytes are the 14 of the Ethernet header and the 8 of LLC and SNAP. The size test must come
  // first, as the others read that far. A length field above 1500 is an EtherType, not a length.
  if (f.size() < 22 || !std::equal(head.begin(), head.end(), f.begin()) ||
      !std::equal(snap.begin(), snap.end(), f.begin() + 14) || at16(f, 12) > 1500) {
    return r;
  }
  // From here on every early return means malformed, unless the verdict is set again first.
  r.verdict = Verdict::malformed;
  std::size_t const field = at16(f, 12);
  // The field counts the 8 LLC and SNAP bytes and the 4-byte CDP header, so 12 is the least, and
  // it makes f[22] to f[25] readable. Bytes after the counted ones are padding and are ignored.
  if (field < 12 || 14 + field > f.size()) return r;
  std::size_t const end = 14 + field;
  r.version = f[22];
  r.ttl = f[23];
  if (r.version != 1 && r.version != 2) return r;
  // The sum includes the stored checksum, so a right frame gives 0xffff. Either rule for the odd
  // last byte is accepted.
  if (sum(f, 22, field - 8, false) != 0xffff && sum(f, 22, field - 8, true) != 0xffff) {
    r.verdict = Verdict::checksumError;
    return r;
  }
  for (std::size_t i = 26; i < end;) {
    if (end - i < 4) return r;
    unsigned const type = at16(f, i);
    std::size_t const len = at16(f, i + 2);
    // The length includes the TLV's own 4-byte header. A smaller one would put the value's end
    // before its start.
    if (len < 4 || i + len > end) return r;
    std::string const value(f.begin() + static_cast<long>(i) + 4, f.begin() + static_cast<long>(i + len));
    if (!sizeHolds(type, value)) return r;
    // Unknown TLVs are all kept, repeats too, whereas emplace keeps only the first value of a
    // known type.
    if (!known(type)) r.unknown.emplace_back(type, len);
    else r.first.emplace(type, value);
    i += len;
  }
  // A missing device ID and an empty one are equally malformed. The lookup may insert an empty
  // entry, but only on the way to this return.
  if (r.first[0x01].empty()) return r;
  r.verdict = Verdict::taken;
  return r;
}

constexpr std::size_t textMax = 256;

host::Json textOf(Reading const& r, unsigned type) {
  auto const it = r.first.find(type);
  return host::shownText(it == r.first.end() ? "" : it->second.substr(0, textMax), type == 0x05);
}

// Big-endian value of any width up to 4 bytes, or null when the TLV is absent: 00 64 gives 100.
host::Json numberOf(Reading const& r, unsigned type) {
  auto const it = r.first.find(type);
  if (it == r.first.end()) return host::Json();
  unsigned long v = 0;
  for (char c : it->second) v = v << 8 | static_cast<unsigned char>(c);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  if (size == 0) return 0;
  Bytes f(data + 1, data + size);
  unsigned const mode = data[0] % 3;  // 0: as given, 1: by the CDP rule, 2: by RFC 1071
  // Same bounds as read() sets, so that the sum stays within the frame; other frames go in
  // unrepaired.
  if (mode != 0 && f.size() >= 26 && at16(f, 12) >= 12 && at16(f, 12) <= 1500 && 14 + at16(f, 12) <= f.size()) {
    // The sum covers the checksum field, so it must be zero while the checksum is worked out. A
    // sum of 0x1234 stores 0xedcb, and the two add up to 0xffff.
    f[24] = f[25] = 0;
    unsigned const c = ~sum(f, 22, at16(f, 12) - 8, mode == 2) & 0xffff;
    f[24] = static_cast<std::uint8_t>(c >> 8);
    f[25] = static_cast<std::uint8_t>(c);
  }
  Reading const r = read(f);
  host::NeighborTable table(nullptr);
  Strand::IntfId const intf("Ethernet1");
  auto const verdict = table.doReceive(intf, f.data(), f.size(), 5);
  FUZZ_CHECK(static_cast<int>(verdict) == static_cast<int>(r.verdict));
  auto const counters = table.counters();
  // A frame that is not CDP must not even create counters for the interface.
  if (r.verdict == Verdict::notCdp) {
    FUZZ_CHECK(counters.empty());
    return 0;
  }
  host::NeighborCounters const c = counters.at(intf);
  FUZZ_CHECK(c.framesReceived == 1);
  FUZZ_CHECK(c.framesTaken == (r.verdict == Verdict::taken ? 1u : 0u));
  FUZZ_CHECK(c.malformed == (r.verdict == Verdict::malformed ? 1u : 0u));
  FUZZ_CHECK(c.checksumErrors == (r.verdict == Verdict::checksumError ? 1u : 0u));
  // A hold time of 0 is counted as taken but leaves no entry.
  bool const listed = r.verdict == Verdict::taken && r.ttl != 0;
  FUZZ_CHECK(table.size() == (listed ? 1u : 0u));
  if (!listed) return 0;

  // Asked at the time of receipt, 5, so the whole hold time must still be left.
  host::Json const n = host::neighborsReport(table, 5)["neighbors"][0];
  FUZZ_CHECK(n["version"] == r.version && n["holdTime"] == r.ttl && n["holdTimeLeft"] == r.ttl);
  for (auto const& [name, type] : std::map<char const*, unsigned>{{"deviceId", 0x01}, {"portId", 0x03},
                                                                 {"software", 0x05}, {"platform", 0x06},
                                                                 {"vtpDomain", 0x09}, {"systemName", 0x14}}) {
    FUZZ_CHECK(n[name] == textOf(r, type));
  }
  for (auto const& [name, type] : std::map<char const*, unsigned>{{"capabilityBits", 0x04}, {"nativeVlan", 0x0a},
                                                                 {"powerMilliwatts", 0x10}, {"mtu", 0x11},
                                                                 {"trustBitmap", 0x12}, {"untrustedCos", 0x13}}) {
    FUZZ_CHECK(n[name] == numberOf(r, type));
  }
  auto const location = r.first.find(0x17);
  if (location == r.first.end() || location->second.empty()) {
    FUZZ_CHECK(n["location"].is_null() && n["locationType"].is_null());
  } else {
    FUZZ_CHECK(n["locationType"] == static_cast<unsigned char>(location->second[0]));
    FUZZ_CHECK(n["location"] == host::shownText(location->second.substr(1, textMax), true));
  }
  for (auto const& [name, type] : std::map<char const*, unsigned>{{"voiceVlanReply", 0x0e}, {"voiceVlanQuery", 0x0f}}) {
    auto const it = r.first.find(type);
    if (it == r.first.end()) {
      FUZZ_CHECK(n[name].is_null());
      continue;
    }
    FUZZ_CHECK(n[name]["data"] == static_cast<unsigned char>(it->second[0]));
    // The VLAN follows the first byte; a one-byte query has none and shows null.
    host::Json const vlan = it->second.size() == 3 ? host::Json(at16(Bytes(it->second.begin(), it->second.end()), 1)) : host::Json();
    FUZZ_CHECK(n[name]["vlan"] == vlan);
  }
  // Gathers every reason for which the report had to shorten something.
  bool cut = false;
  for (auto const& [type, value] : r.first) {
    bool const isText = type == 0x01 || type == 0x03 || type == 0x05 || type == 0x06 || type == 0x09 ||
                        type == 0x14 || type == 0x15;
    if (isText) cut = cut || value.size() > textMax;
    if (type == 0x17) cut = cut || value.size() > textMax + 1;  // its first byte is the type
  }
  for (auto const& [name, type] : std::map<char const*, unsigned>{{"addresses", 0x02}, {"managementAddresses", 0x16}}) {
    auto const it = r.first.find(type);
    // The dereference holds because read() refuses lists that addressCount cannot walk.
    unsigned long const count = it == r.first.end() ? 0 : *addressCount(it->second);
    FUZZ_CHECK(n[name].size() == std::min(count, 8ul));
    cut = cut || count > 8;
    if (it == r.first.end()) continue;
    Bytes const b(it->second.begin(), it->second.end());
    std::size_t i = 4;
    for (unsigned long k = 0; k < std::min(count, 8ul); ++k) {
      std::size_t const plen = b[i + 1];
      std::size_t const alen = at16(b, i + 2 + plen);
      // The protocol bytes matter only for a family shown as "other", which is taken from the
      // report itself.
      cut = cut || alen > 16 || (n[name][k]["family"] == "other" && plen > 16);
      i += 4 + plen + alen;
    }
  }
  auto const prefixes = r.first.find(0x07);
  // 55 bytes are 11 prefixes: 8 are listed and the entry is marked cut.
  std::size_t const prefixCount = prefixes == r.first.end() ? 0 : prefixes->second.size() / 5;
  FUZZ_CHECK(n["ipPrefixes"].size() == std::min<std::size_t>(prefixCount, 8));
  cut = cut || prefixCount > 8 || r.unknown.size() > 8;
  FUZZ_CHECK(n["unknownTlvs"].size() == std::min<std::size_t>(r.unknown.size(), 8));
  for (std::size_t k = 0; k < n["unknownTlvs"].size(); ++k) {
    FUZZ_CHECK(n["unknownTlvs"][k]["type"] == r.unknown[k].first && n["unknownTlvs"][k]["length"] == r.unknown[k].second);
  }
  FUZZ_CHECK(n["cut"] == cut);
  // Counted once per frame, however many of its parts were cut.
  FUZZ_CHECK(c.overBound == (cut ? 1u : 0u));
  return 0;
}
