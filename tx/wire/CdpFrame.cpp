#include "tx/wire/CdpFrame.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <ostream>
#include <string_view>

#include "strand/EthHdr.h"
#include "strand/IpChecksum.h"
#include "trace/CdpTrace.h"
#include "tx/wire/CdpProtocol.h"

namespace Cdp::Agent {
namespace {

constexpr std::size_t kReserve = 512;
constexpr std::size_t kCdpOffset = Strand::EthHdr::size + Strand::Eth8022LlcHdr::size +
                                   Strand::Eth8022SnapHdr::size;
constexpr std::size_t kSrcAddrAt = 6;  // in the Ethernet header
constexpr std::size_t kLengthAt = 12;  // the 802.3 length
constexpr std::size_t kCdpHeader = 4;
constexpr std::size_t kTlvHeader = 4;
constexpr std::size_t kIpTlv = 17;
constexpr std::string_view kPlatform = "Norvik";
constexpr std::size_t kMaxCdp = kReserve - kCdpOffset;
static_assert(kMaxCdp == kCdpHeader + 4 * kTlvHeader + cdpTextBudget +
                             (kTlvHeader + kPlatform.size()) + kIpTlv);

void putU16(U8* p, std::size_t v) noexcept {
  p[0] = static_cast<U8>(v >> 8);
  p[1] = static_cast<U8>(v);
}

U16 getU16(U8 const* p) noexcept { return static_cast<U16>(p[0] << 8 | p[1]); }

// Short texts, as nearly all are, are read and written in at most two overlapping words each
// way: a library call costs more than the bytes.
constexpr std::size_t kShort = 16;

U64 load64(void const* p) noexcept {
  U64 v;
  std::memcpy(&v, p, 8);
  return v;
}
U32 load32(void const* p) noexcept {
  U32 v;
  std::memcpy(&v, p, 4);
  return v;
}
bool hasZeroByte(U64 v) noexcept { return ((v - 0x0101010101010101) & ~v & 0x8080808080808080) != 0; }

/// Copies `n` bytes, `n` at most `kShort`.
void copyShort(void* to, void const* from, std::size_t n) noexcept {
  auto* t = static_cast<U8*>(to);
  auto const* f = static_cast<U8 const*>(from);
  if (n >= 8) {
    U64 const a = load64(f), b = load64(f + n - 8);
    std::memcpy(t, &a, 8);
    std::memcpy(t + n - 8, &b, 8);
  } else if (n >= 4) {
    U32 const a = load32(f), b = load32(f + n - 4);
    std::memcpy(t, &a, 4);
    std::memcpy(t + n - 4, &b, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) t[i] = f[i];
  }
}

void copyBytes(void* to, void const* from, std::size_t n) noexcept {
  if (n <= kShort) copyShort(to, from, n);
  else std::memcpy(to, from, n);
}

/// Whether `n` bytes are the same, `n` at most `kShort`.
bool sameShort(void const* x, void const* y, std::size_t n) noexcept {
  auto const* a = static_cast<U8 const*>(x);
  auto const* b = static_cast<U8 const*>(y);
  if (n >= 8) return ((load64(a) ^ load64(b)) | (load64(a + n - 8) ^ load64(b + n - 8))) == 0;
  if (n >= 4) return ((load32(a) ^ load32(b)) | (load32(a + n - 4) ^ load32(b + n - 4))) == 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

std::size_t textLength(std::string const& s) noexcept {
  std::size_t const n = s.size();
  char const* const p = s.data();
  if (n >= 8 && n <= kShort) {
    if (!hasZeroByte(load64(p)) && !hasZeroByte(load64(p + n - 8))) return n;
  } else if (n < 8) {
    std::size_t i = 0;
    while (i < n && p[i] != '\0') ++i;
    return i;
  }
  auto const* nul = static_cast<char const*>(std::memchr(p, '\0', n));
  return nul ? static_cast<std::size_t>(nul - p) : n;
}

// memmove: the shortening pass slides TLVs down within the packet.
void putTlv(U16 type, char const* value, std::size_t n, char*& cursor) noexcept {
  auto* p = reinterpret_cast<U8*>(cursor);
  putU16(p, type);
  putU16(p + 2, kTlvHeader + n);
  std::memmove(p + kTlvHeader, value, n);
  cursor += kTlvHeader + n;
}

void encodeTlv(U16 type, char const* value, std::size_t n, char*& cursor) {
  CDP_TRACE(8, "encodeTLV",
            "void Cdp::Agent::encodeTLV(U16, const char*, char*&)"
                << " tlvId: " << type << " value: " << std::string_view(value, n));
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
  TextLayout(char*& cursor, bool traced) noexcept : cursor_(cursor), first_(cursor), traced_(traced) {}

  void textIs(U16 type, char const* value, std::size_t n) {
    total_ += n;
    add(type, value, n, true);
  }
  void platformIs() { add(PLATFORM_TLV, kPlatform.data(), kPlatform.size(), false); }
  void finish();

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
  void shorten() noexcept;

  void put(U16 type, char const* value, std::size_t n) {
    if (traced_) encodeTlv(type, value, n, cursor_);
    else putTlv(type, value, n, cursor_);
  }

  char*& cursor_;
  char* const first_;
  bool const traced_;  // level 8, looked up once per frame
  std::size_t total_ = 0;
  bool held_ = false;
  int count_ = 0;
  int stored_ = 0;
  Item items_[5];
  char store_[4][cdpTextBudget];  // untouched unless the texts outgrow the budget
};

void TextLayout::add(U16 type, char const* value, std::size_t n, bool text) {
  Item& it = items_[count_++];
  it = Item{type, text, false, n, n, value};
  if (!held_ && total_ <= cdpTextBudget) {
    it.at = cursor_ + kTlvHeader;
    it.written = true;
    put(type, value, n);
    return;
  }
  held_ = true;
  if (!text) return;
  // No text can keep more than the whole budget.
  std::size_t const keep = n < cdpTextBudget ? n : cdpTextBudget;
  std::memcpy(store_[stored_], value, keep);
  it.at = store_[stored_++];
}

// The software text goes first, then the system name: both only describe the device, while the
// Port-ID names the port the neighbour is plugged into and must stay whole as long as it can.
void TextLayout::shorten() noexcept {
  std::size_t excess = total_ - cdpTextBudget;
  for (U16 const type : {SOFTWARE_TLV, SYSNAME_TLV, PORT_ID_TLV}) {
    for (int i = 0; i < count_ && excess > 0; ++i) {
      Item& it = items_[i];
      if (!it.text || it.type != type) continue;
      std::size_t const cut = it.size < excess ? it.size : excess;
      it.size -= cut;
      excess -= cut;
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

void TextLayout::finish() {
  if (!held_) return;
  shorten();
  // Items only shrink, so each lands at or below where it was: sliding down in order is safe.
  cursor_ = first_;
  for (int i = 0; i < count_; ++i) {
    Item const& it = items_[i];
    if (it.written) putTlv(it.type, it.at, it.size, cursor_);
    else put(it.type, it.at, it.size);
  }
  CDP_TRACE(1, "doBuildCdpFrame",
            "texts of " << total_ << " bytes exceed " << cdpTextBudget << "; shortened "
                        << cuts());
}

void putIp(Strand::IpAddr address, char*& cursor) noexcept;

/// The Ethernet, LLC and SNAP headers as every frame has them; the source address and the
/// length are filled in per frame.
std::array<U8, kCdpOffset> const& headerTemplate() noexcept {
  static std::array<U8, kCdpOffset> const t = [] {
    std::array<U8, kCdpOffset> h{};
    Strand::EthHdr eth(h.data());
    eth.dstIs(ethAddrCdp);
    Strand::Eth8022LlcHdr llc(h.data() + Strand::EthHdr::size);
    llc.ssapIs(CDP_SNAP);
    llc.dsapIs(CDP_SNAP);
    llc.controlIs(3);
    Strand::Eth8022SnapHdr snap(h.data() + Strand::EthHdr::size + Strand::Eth8022LlcHdr::size);
    snap.orgCodeIs(CDP_ORG_CODE);
    Strand::NetU16 pid;
    pid.valueIs(CDP_PID);
    snap.localCodeIs(pid);
    return h;
  }();
  return t;
}

}  // namespace

void encodeTLV(U16 type, const char* value, char*& cursor) {
  encodeTlv(type, value, std::strlen(value), cursor);
}

void encodeIP(Strand::IpAddr address, char*& cursor) {
  CDP_TRACE(8, "encodeIP", "void Cdp::Agent::encodeIP(Strand::IpAddr, char*&)" << " Ip: " << address);
  putIp(address, cursor);
}

namespace {

void putIp(Strand::IpAddr address, char*& cursor) noexcept {
  auto* p = reinterpret_cast<U8*>(cursor);
  putU16(p, MANAGEMENT_IP_TLV);
  putU16(p + 2, kIpTlv);
  static constexpr U8 oneIpv4[] = {0, 0, 0, 1, 1, 1, 0xCC, 0, 4};  // count, NLPID CC, length
  std::memcpy(p + 4, oneIpv4, sizeof oneIpv4);
  U32 const v = address.value();
  std::memcpy(p + 4 + sizeof oneIpv4, &v, 4);  // already in network order
  cursor += kIpTlv;
}

bool sameAddr(Strand::EthAddr const& a, Strand::EthAddr const& b) noexcept {
  U32 a4, b4;
  U16 a2, b2;
  std::memcpy(&a4, a.data(), 4);
  std::memcpy(&b4, b.data(), 4);
  std::memcpy(&a2, a.data() + 4, 2);
  std::memcpy(&b2, b.data() + 4, 2);
  return ((a4 ^ b4) | (a2 ^ b2)) == 0;
}

constexpr std::size_t kDeviceText = 17;
constexpr std::size_t kHead = kCdpHeader + kTlvHeader + kDeviceText;

/// How every frame of a switch begins while its bridge address stays: the CDP header, its
/// checksum still 0, and the Device-ID TLV; with their one's-complement sum. Kept for the last
/// address only: all transmitters of a switch share it.
struct DeviceHead {
  Strand::EthAddr addr;
  bool known = false;
  U8 bytes[kHead];
  U16 sum = 0;

  char const* text() const noexcept { return reinterpret_cast<char const*>(bytes) + kCdpHeader + kTlvHeader; }
};

DeviceHead const& deviceHead(Strand::EthAddr const& addr) noexcept {
  static DeviceHead head;
  if (head.known && sameAddr(addr, head.addr)) return head;
  head.bytes[0] = CDP_VERSION;
  head.bytes[1] = CDP_DEFAULT_TTL;
  head.bytes[2] = head.bytes[3] = 0;
  putU16(head.bytes + kCdpHeader, DEVICE_ID_TLV);
  putU16(head.bytes + kCdpHeader + 2, kTlvHeader + kDeviceText);
  char text[kDeviceText + 1];
  addr.stringValueTo(text);
  std::memcpy(head.bytes + kCdpHeader + kTlvHeader, text, kDeviceText);
  head.sum = Strand::ipChecksumSum(head.bytes, kHead);
  head.addr = addr;
  head.known = true;
  return head;
}

// Untraced frames whose texts fit the budget, as nearly all do: each TLV goes straight into
// the packet. Once a text would pass the budget, what is written so far is handed to a
// `TextLayout`, which rewrites it in place, and the rest of the frame's texts follow it there.
class DirectTexts {
 public:
  /// The TLVs start at `first`; `cursor` is past those already written, of `total` text bytes.
  DirectTexts(char*& cursor, char* first, std::size_t total) noexcept
      : cursor_(cursor), first_(first), total_(total) {}

  void textIs(U16 type, char const* value, std::size_t n) {
    if (layout_) return layout_->textIs(type, value, n);
    total_ += n;
    if (total_ > cdpTextBudget) {
      handOver();
      return layout_->textIs(type, value, n);
    }
    put(type, value, n);
  }
  void platformIs() {
    if (layout_) return layout_->platformIs();
    put(PLATFORM_TLV, kPlatform.data(), kPlatform.size());
  }
  /// Copies `n` bytes of whole TLVs, holding `textBytes` of text, known to be what the next
  /// `textIs` and `platformIs` calls would write.
  void copiedIs(U8 const* from, std::size_t n, std::size_t textBytes) {
    std::memcpy(cursor_, from, n);
    cursor_ += n;
    total_ += textBytes;
    if (total_ > cdpTextBudget) handOver();
  }
  void finish() {
    if (layout_) layout_->finish();
  }
  /// Whether the texts went in as they came, nothing cut.
  bool whole() const noexcept { return !layout_; }

 private:
  void put(U16 type, char const* value, std::size_t n) noexcept {
    U32 header = U32{type} << 16 | static_cast<U32>(kTlvHeader + n);
    if constexpr (std::endian::native == std::endian::little) header = __builtin_bswap32(header);
    std::memcpy(cursor_, &header, kTlvHeader);
    copyBytes(cursor_ + kTlvHeader, value, n);
    cursor_ += kTlvHeader + n;
  }
  // Rare: the TLVs written so far are read back from the packet.
  [[gnu::noinline, gnu::cold]] void handOver() {
    char* const end = cursor_;
    cursor_ = first_;
    layout_.emplace(cursor_, false);
    for (char* at = first_; at < end;) {
      auto const* p = reinterpret_cast<U8 const*>(at);
      U16 const type = getU16(p);
      std::size_t const n = getU16(p + 2) - kTlvHeader;
      if (type == PLATFORM_TLV) layout_->platformIs();
      else layout_->textIs(type, at + kTlvHeader, n);
      at += kTlvHeader + n;
    }
  }

  char*& cursor_;
  char* const first_;
  std::size_t total_;
  std::optional<TextLayout> layout_;  // only once over the budget
};

// The TLVs after the Device-ID in frame order; each text is used before the next is asked for.
template <class Texts>
void putTexts(Texts& texts, CdpFrameSource& source) {
  std::string const& port = source.portId();
  texts.textIs(PORT_ID_TLV, port.data(), textLength(port));
  std::string const& software = source.softwareVersion();
  texts.textIs(SOFTWARE_TLV, software.data(), textLength(software));
  texts.platformIs();
  std::string const& host = source.hostName();
  texts.textIs(SYSNAME_TLV, host.data(), textLength(host));
  texts.finish();
}

constexpr std::size_t kPlatformTlv = kTlvHeader + kPlatform.size();
constexpr std::size_t kMaxTail = kMaxCdp - kHead - kTlvHeader;

/// The TLVs after the Port-ID as the last whole frame had them (Software, Platform, System name,
/// Management address) with their sum: the same on every port of a switch, so that a frame
/// whose identity has not changed copies them and their sum instead of writing and summing.
/// Checked by content on every frame: nothing needs to tell it of a change.
struct SharedTail {
  std::size_t len = 0;  // none yet
  std::size_t software = 0;
  std::size_t host = 0;
  U16 sum = 0;  // taken from an even offset
  U8 bytes[kMaxTail];

  U8 const* softwareText() const noexcept { return bytes + kTlvHeader; }
  U8 const* hostText() const noexcept { return bytes + kTlvHeader + software + kPlatformTlv + kTlvHeader; }
  std::size_t textsLen() const noexcept { return len - kIpTlv; }
  bool sameAddr(Strand::IpAddr a) const noexcept {
    U32 v;
    std::memcpy(&v, bytes + len - 4, 4);
    return v == a.value();
  }
};

SharedTail& sharedTail() noexcept {
  static SharedTail tail;
  return tail;
}

bool sameText(std::string const& s, U8 const* cached, std::size_t n) noexcept {
  if (s.size() != n) return false;
  return n <= kShort ? sameShort(s.data(), cached, n) : std::memcmp(s.data(), cached, n) == 0;
}

// Untraced: the texts go straight into the packet, and while each value is the last frame's,
// from the shared tail. Returns the sum of the CDP part.
U16 putUntraced(U8* const cdp, CdpFrameSource& source, DeviceHead const& head, char*& cursor) {
  std::memcpy(cdp, head.bytes, kHead);
  cursor = reinterpret_cast<char*>(cdp + kHead);
  DirectTexts texts(cursor, reinterpret_cast<char*>(cdp + kCdpHeader), kDeviceText);
  std::string const& port = source.portId();
  std::size_t const portLen = textLength(port);
  texts.textIs(PORT_ID_TLV, port.data(), portLen);
  auto* const tailAt = reinterpret_cast<U8*>(cursor);
  // Summed from the text, not read back from the packet: a load of bytes just stored in smaller
  // pieces waits for them.
  U16 const portSum = Strand::ipChecksumSum(port.data(), portLen, U32{PORT_ID_TLV} + kTlvHeader + portLen);

  SharedTail& tail = sharedTail();
  // Whether every value so far is the cached one, and what of the tail they cover.
  bool same = tail.len != 0 && texts.whole();
  std::size_t software = 0, host = 0;
  std::string const& softwareText = source.softwareVersion();
  if (same && sameText(softwareText, tail.softwareText(), tail.software)) {
    software = tail.software;
  } else {
    same = false;
    software = textLength(softwareText);
    texts.textIs(SOFTWARE_TLV, softwareText.data(), software);
    texts.platformIs();
  }
  std::string const& hostText = source.hostName();
  if (same && sameText(hostText, tail.hostText(), tail.host)) {
    host = tail.host;
    texts.copiedIs(tail.bytes, tail.textsLen(), software + host);
  } else {
    if (same) texts.copiedIs(tail.bytes, kTlvHeader + software + kPlatformTlv, software);
    same = false;
    host = textLength(hostText);
    texts.textIs(SYSNAME_TLV, hostText.data(), host);
  }
  texts.finish();
  Strand::IpAddr const management = source.managementAddr();
  putIp(management, cursor);

  auto const cdpLen = static_cast<std::size_t>(reinterpret_cast<U8*>(cursor) - cdp);
  if (!texts.whole()) return Strand::ipChecksumSum(cdp, cdpLen);
  std::size_t const tailLen = static_cast<std::size_t>(reinterpret_cast<U8*>(cursor) - tailAt);
  if (!same || !tail.sameAddr(management)) {
    std::memcpy(tail.bytes, tailAt, tailLen);
    tail.len = tailLen;
    tail.software = software;
    tail.host = host;
    tail.sum = Strand::ipChecksumSum(tailAt, tailLen);
  }
  // The head's sum is known and the tail's is cached; the Port-ID starts at an odd offset.
  static_assert(kHead % 2 == 1);
  U16 const sum = Strand::ipChecksumAdd(head.sum, Strand::ipChecksumSwapped(portSum));
  return Strand::ipChecksumAdd(sum, (tailAt - cdp) % 2 ? Strand::ipChecksumSwapped(tail.sum) : tail.sum);
}

}  // namespace

U16 doBuildCdpFrame(Strand::Pkt& pkt, CdpFrameSource& source) {
  U8* const frame = pkt.newSharedHeadData(kReserve);
  if (!CDP_CHECK("doBuildCdpFrame", frame != nullptr)) return 0;
  std::memcpy(frame, headerTemplate().data(), kCdpOffset);
  std::memcpy(frame + kSrcAddrAt, source.srcAddr().data(), 6);

  U8* const cdp = frame + kCdpOffset;
  DeviceHead const& head = deviceHead(source.deviceAddr());
  char* cursor;
  U16 sum;
  if (cdpTrace().isEnabled(8)) [[unlikely]] {
    std::memcpy(cdp, head.bytes, kCdpHeader);
    cursor = reinterpret_cast<char*>(cdp + kCdpHeader);
    TextLayout layout(cursor, true);
    layout.textIs(DEVICE_ID_TLV, head.text(), kDeviceText);
    putTexts(layout, source);
    encodeIP(source.managementAddr(), cursor);
    sum = Strand::ipChecksumSum(cdp, static_cast<std::size_t>(reinterpret_cast<U8*>(cursor) - cdp));
  } else {
    sum = putUntraced(cdp, source, head, cursor);
  }

  auto const cdpLen = static_cast<U16>(reinterpret_cast<U8*>(cursor) - cdp);
  putU16(cdp + 2, static_cast<U16>(~sum));
  putU16(frame + kLengthAt, cdpLen + Strand::Eth8022LlcHdr::size + Strand::Eth8022SnapHdr::size);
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
  s.checksumValid = Strand::ipChecksumCalc(cdp, cdpLen, 0).value() == 0;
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
