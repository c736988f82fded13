#include "tx/wire/CdpFrame.h"

#include <cstring>
#include <optional>
#include <ostream>
#include <string_view>

#include "strand/EthHdr.h"
#include "strand/IpChecksum.h"
#include "trace/CdpTrace.h"
#include "tx/wire/CharacterCut.h"
#include "tx/wire/CdpProtocol.h"

namespace Cdp::Agent {
namespace {

constexpr std::size_t kReserve = 512;
constexpr std::size_t kCdpOffset = Strand::EthHdr::size + Strand::Eth8022LlcHdr::size +
                                   Strand::Eth8022SnapHdr::size;
constexpr std::size_t kLengthAt = 12;  // the 802.3 length
constexpr std::size_t kCdpHeader = 4;
constexpr std::size_t kTlvHeader = 4;
constexpr std::size_t kIpTlv = 17;
constexpr std::size_t kDeviceText = 17;  // a MAC address's text
constexpr std::string_view kPlatform = "Norvik";
constexpr std::size_t kMaxCdp = kReserve - kCdpOffset;
static_assert(kMaxCdp == kCdpHeader + 4 * kTlvHeader + cdpTextBudget +
                             (kTlvHeader + kPlatform.size()) + kIpTlv);

void putU16(U8* p, std::size_t v) noexcept {
  p[0] = static_cast<U8>(v >> 8);
  p[1] = static_cast<U8>(v);
}

U16 getU16(U8 const* p) noexcept { return static_cast<U16>(p[0] << 8 | p[1]); }

std::size_t textLength(std::string const& s) noexcept {
  auto const* nul = static_cast<char const*>(std::memchr(s.data(), '\0', s.size()));
  return nul ? static_cast<std::size_t>(nul - s.data()) : s.size();
}

// memmove: the shortening pass slides TLVs down within the packet.
void putTlv(U16 type, char const* value, std::size_t n, char*& cursor) noexcept {
  auto* p = reinterpret_cast<U8*>(cursor);
  putU16(p, type);
  putU16(p + 2, kTlvHeader + n);
  std::memmove(p + kTlvHeader, value, n);
  cursor += kTlvHeader + n;
}

// Out of line: a stream on the writer's own stack costs every frame its set-up.
[[gnu::cold, gnu::noinline]] void traceTlv(U16 type, char const* value, std::size_t n) {
  CDP_TRACE(8, "encodeTLV",
            "void Cdp::Agent::encodeTLV(U16, const char*, char*&)"
                << " tlvId: " << type << " value: " << std::string_view(value, n));
}

[[gnu::cold, gnu::noinline]] void traceIp(Strand::IpAddr address) {
  CDP_TRACE(8, "encodeIP", "void Cdp::Agent::encodeIP(Strand::IpAddr, char*&)" << " Ip: " << address);
}

void encodeTlv(U16 type, char const* value, std::size_t n, char*& cursor) {
  if (cdpTrace().isEnabled(8)) [[unlikely]] traceTlv(type, value, n);
  putTlv(type, value, n, cursor);
}

char const* tlvName(U16 type) noexcept {
  if (type == DEVICE_ID_TLV) return "Device-ID";
  if (type == PORT_ID_TLV) return "Port-ID";
  if (type == SOFTWARE_TLV) return "Software";
  return "System name";
}

// Lays out the text TLVs as their sources are read. Until the texts outgrow the budget they
// go straight into the packet; from then on the rest wait on the stack, because a source's
// text is only good until the next call, and all are laid out again, shortened, at the end.
class TextLayout {
 public:
  explicit TextLayout(char*& cursor) noexcept : cursor_(cursor), first_(cursor) {}

  void textIs(U16 type, char const* value, std::size_t n) {
    total_ += n;
    add(type, value, n, true);
  }
  void platformIs() { add(PLATFORM_TLV, kPlatform.data(), kPlatform.size(), false); }
  void finish() {
    if (held_) [[unlikely]] layOutShortened();
  }

 private:
  struct Item {
    U16 type;
    bool text;
    bool written;     // into the packet, and traced
    std::size_t full; // before shortening
    std::size_t size; // after
    char const* at;   // bytes held: in the packet, on the stack, or constant
  };
  struct Cuts {
    Item const* items;
    int count;
  };
  friend std::ostream& operator<<(std::ostream& os, Cuts const& c);
  Cuts cuts() const noexcept { return {items_, count_}; }

  void add(U16 type, char const* value, std::size_t n, bool text);
  [[gnu::noinline]] void hold(Item& it);
  void shorten() noexcept;
  [[gnu::noinline]] void layOutShortened();

  char*& cursor_;
  char* const first_;
  std::size_t total_ = 0;
  bool held_ = false;
  int count_ = 0;
  int stored_ = 0;
  Item items_[5];
  char store_[4][cdpTextBudget];  // untouched unless the texts outgrow the budget
};

inline void TextLayout::add(U16 type, char const* value, std::size_t n, bool text) {
  Item& it = items_[count_++];
  it = Item{type, text, false, n, n, value};
  if (!held_ && total_ <= cdpTextBudget) [[likely]] {
    it.at = cursor_ + kTlvHeader;
    it.written = true;
    encodeTlv(type, value, n, cursor_);
    return;
  }
  hold(it);
}

void TextLayout::hold(Item& it) {
  held_ = true;
  if (!it.text) return;
  std::size_t const n = it.full;
  char const* const value = it.at;
  // No text can keep more than the whole budget.
  std::size_t const keep = n < cdpTextBudget ? n : cdpTextBudget;
  std::memcpy(store_[stored_], value, keep);
  it.at = store_[stored_++];
}

// The software text goes first, then the system name: both only describe the device, while the
// Port-ID names the port the neighbour is plugged into and must stay whole as long as it can.
// No cut splits a character, which neighbours would show as a bad one.
void TextLayout::shorten() noexcept {
  std::size_t excess = total_ - cdpTextBudget;
  for (U16 const type : {SOFTWARE_TLV, SYSNAME_TLV, PORT_ID_TLV}) {
    for (int i = 0; i < count_ && excess > 0; ++i) {
      Item& it = items_[i];
      if (!it.text || it.type != type) continue;
      std::size_t const before = it.size;
      if (before > excess) it.size = characterCut(it.at, before - excess);
      else it.size = 0;
      std::size_t const cut = before - it.size;
      excess = cut < excess ? excess - cut : 0;
    }
  }
}

std::ostream& operator<<(std::ostream& os, TextLayout::Cuts const& c) {
  char const* sep = "";
  for (int i = 0; i < c.count; ++i) {
    TextLayout::Item const& it = c.items[i];
    if (it.size == it.full) continue;
    os << sep << tlvName(it.type) << " by " << it.full - it.size;
    sep = ", ";
  }
  return os;
}

void TextLayout::layOutShortened() {
  shorten();
  // Items only shrink, so each lands at or below where it was: sliding down in order is safe.
  cursor_ = first_;
  for (int i = 0; i < count_; ++i) {
    Item const& it = items_[i];
    if (it.written) putTlv(it.type, it.at, it.size, cursor_);
    else encodeTlv(it.type, it.at, it.size, cursor_);
  }
  CDP_TRACE(1, "doBuildCdpFrame",
            "texts of " << total_ << " bytes exceed " << cdpTextBudget << "; shortened "
                        << cuts());
}

}  // namespace

U16 cdpChecksum(void const* cdp, std::size_t length) noexcept {
  auto const* p = static_cast<U8 const*>(cdp);
  std::size_t const even = length & ~std::size_t{1};
  U32 last = 0;
  if (even != length) {
    U8 const v = p[even];
    last = v < 0x80 ? v : 0xFF00U + v - 1;
  }
  return static_cast<U16>(~Strand::ipChecksumSum(p, even, last));
}

void encodeTLV(U16 type, const char* value, char*& cursor) {
  encodeTlv(type, value, std::strlen(value), cursor);
}

void encodeIP(Strand::IpAddr address, char*& cursor) {
  if (cdpTrace().isEnabled(8)) [[unlikely]] traceIp(address);
  auto* p = reinterpret_cast<U8*>(cursor);
  putU16(p, MANAGEMENT_IP_TLV);
  putU16(p + 2, kIpTlv);
  static constexpr U8 oneIpv4[] = {0, 0, 0, 1, 1, 1, 0xCC, 0, 4};  // count, NLPID CC, length
  std::memcpy(p + 4, oneIpv4, sizeof oneIpv4);
  U32 const v = address.value();
  std::memcpy(p + 4 + sizeof oneIpv4, &v, 4);  // already in network order
  cursor += kIpTlv;
}

U16 doBuildCdpFrame(Strand::Pkt& pkt, CdpFrameSource& source) {
  U8* const frame = pkt.newSharedHeadData(kReserve);
  if (!CDP_CHECK("doBuildCdpFrame", frame != nullptr)) return 0;
  Strand::EthHdr eth(frame);
  eth.dstIs(ethAddrCdp);
  eth.srcIs(source.srcAddr());
  Strand::Eth8022LlcHdr llc(frame + Strand::EthHdr::size);
  llc.ssapIs(CDP_SNAP);
  llc.dsapIs(CDP_SNAP);
  llc.controlIs(3);
  Strand::Eth8022SnapHdr snap(frame + Strand::EthHdr::size + Strand::Eth8022LlcHdr::size);
  snap.orgCodeIs(CDP_ORG_CODE);
  Strand::NetU16 pid;
  pid.valueIs(CDP_PID);
  snap.localCodeIs(pid);

  U8* const cdp = frame + kCdpOffset;
  cdp[0] = CDP_VERSION;
  cdp[1] = CDP_DEFAULT_TTL;
  cdp[2] = cdp[3] = 0;
  char* cursor = reinterpret_cast<char*>(cdp + kCdpHeader);

  char device[kDeviceText + 1];
  source.deviceAddr().stringValueTo(device);
  TextLayout layout(cursor);
  layout.textIs(DEVICE_ID_TLV, device, kDeviceText);
  std::string const& port = source.portId();
  layout.textIs(PORT_ID_TLV, port.data(), textLength(port));
  std::string const& software = source.softwareVersion();
  layout.textIs(SOFTWARE_TLV, software.data(), textLength(software));
  layout.platformIs();
  std::string const& host = source.hostName();
  layout.textIs(SYSNAME_TLV, host.data(), textLength(host));
  layout.finish();
  encodeIP(source.managementAddr(), cursor);

  auto const cdpLen = static_cast<U16>(reinterpret_cast<U8*>(cursor) - cdp);
  putU16(cdp + 2, cdpChecksum(cdp, cdpLen));
  eth.typeOrLenIs(static_cast<U16>(cdpLen + Strand::Eth8022LlcHdr::size + Strand::Eth8022SnapHdr::size));
  pkt.delSharedTailData(kMaxCdp - cdpLen);
  return cdpLen;
}

namespace {

std::optional<Strand::IpAddr> firstIpv4(U8 const* p, std::size_t n) noexcept {
  if (n < 4) return std::nullopt;
  U32 count = U32{p[0]} << 24 | U32{p[1]} << 16 | U32{p[2]} << 8 | p[3];
  std::size_t off = 4;
  for (; count > 0 && off + 2 <= n; --count) {
    std::size_t const protoLen = p[off + 1];
    bool const ipv4 = p[off] == 1 && protoLen == 1 && off + 2 < n && p[off + 2] == 0xCC;
    off += 2 + protoLen;
    if (off + 2 > n) break;
    std::size_t const addrLen = getU16(p + off);
    off += 2;
    if (off + addrLen > n) break;
    if (ipv4 && addrLen == 4) {
      U32 v;
      std::memcpy(&v, p + off, 4);
      return Strand::IpAddr::fromNetwork(v);
    }
    off += addrLen;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CdpFrameSummary> decodeCdpFrame(const U8* frame, std::size_t len) {
  static constexpr U8 llcSnap[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x0C, 0x20, 0x00};
  if (frame == nullptr || len < kCdpOffset + kCdpHeader) return std::nullopt;
  if (std::memcmp(frame + Strand::EthHdr::size, llcSnap, sizeof llcSnap) != 0) return std::nullopt;
  // The 802.3 length bounds the CDP part: whatever follows is padding or a frame check.
  std::size_t const lengthField = getU16(frame + kLengthAt);
  if (lengthField < sizeof llcSnap + kCdpHeader || Strand::EthHdr::size + lengthField > len) {
    return std::nullopt;
  }
  U8 const* const cdp = frame + kCdpOffset;
  std::size_t const cdpLen = lengthField - sizeof llcSnap;

  CdpFrameSummary s;
  s.srcAddr = Strand::EthAddr(frame[6], frame[7], frame[8], frame[9], frame[10], frame[11]);
  s.version = cdp[0];
  s.ttl = cdp[1];
  s.checksum = getU16(cdp + 2);
  s.checksumValid = cdpChecksum(cdp, cdpLen) == 0;
  for (std::size_t off = kCdpHeader; off < cdpLen;) {
    if (cdpLen - off < kTlvHeader) return std::nullopt;
    U16 const type = getU16(cdp + off);
    std::size_t const tlvLen = getU16(cdp + off + 2);
    if (tlvLen < kTlvHeader || tlvLen > cdpLen - off) return std::nullopt;
    auto const* value = reinterpret_cast<char const*>(cdp + off + kTlvHeader);
    std::size_t const n = tlvLen - kTlvHeader;
    if (type == DEVICE_ID_TLV) s.deviceId.assign(value, n);
    else if (type == PORT_ID_TLV) s.portId.assign(value, n);
    else if (type == SOFTWARE_TLV) s.softwareVersion.assign(value, n);
    else if (type == PLATFORM_TLV) s.platform.assign(value, n);
    else if (type == SYSNAME_TLV) s.hostName.assign(value, n);
    else if (type == MANAGEMENT_IP_TLV) s.managementAddr = firstIpv4(cdp + off + kTlvHeader, n);
    off += tlvLen;
  }
  return s;
}

}  // namespace Cdp::Agent
