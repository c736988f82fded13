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
  auto w = static_cast<U16>(v);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap16(w);
  std::memcpy(p, &w, 2);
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
  } else if (n > 0) {  // the first, middle and last byte cover all three
    U8 const a = f[0], b = f[n / 2], c = f[n - 1];
    t[0] = a;
    t[n / 2] = b;
    t[n - 1] = c;
  }
}

void copyBytes(void* to, void const* from, std::size_t n) noexcept {
  if (n <= kShort) copyShort(to, from, n);
  else std::memcpy(to, from, n);
}

/// Whether `n` bytes are the same, `n` at most `kShort`.
[[gnu::always_inline]] inline bool sameShort(void const* x, void const* y, std::size_t n) noexcept {
  auto const* a = static_cast<U8 const*>(x);
  auto const* b = static_cast<U8 const*>(y);
  if (n >= 8) return ((load64(a) ^ load64(b)) | (load64(a + n - 8) ^ load64(b + n - 8))) == 0;
  if (n >= 4) return ((load32(a) ^ load32(b)) | (load32(a + n - 4) ^ load32(b + n - 4))) == 0;
  if (n == 0) return true;
  return ((a[0] ^ b[0]) | (a[n / 2] ^ b[n / 2]) | (a[n - 1] ^ b[n - 1])) == 0;
}

bool hasZeroByte32(U32 v) noexcept { return ((v - 0x01010101) & ~v & 0x80808080) != 0; }

[[gnu::always_inline]] inline std::size_t textLength(std::string const& s) noexcept {
  std::size_t const n = s.size();
  char const* const p = s.data();
  bool nul;
  if (n >= 8 && n <= kShort) nul = hasZeroByte(load64(p)) || hasZeroByte(load64(p + n - 8));
  else if (n >= 4 && n < 8) nul = hasZeroByte32(load32(p)) || hasZeroByte32(load32(p + n - 4));
  else if (n < 4) nul = n > 0 && (p[0] == 0 || p[n / 2] == 0 || p[n - 1] == 0);
  else nul = true;  // long: let the library look
  if (!nul) return n;
  auto const* at = static_cast<char const*>(std::memchr(p, '\0', n));
  return at ? static_cast<std::size_t>(at - p) : n;
}

/// `Strand::ipChecksumSum` of at most `kShort` bytes, read in two words, plus `initial`: for the
/// Port-ID, the one text summed on every frame.
[[gnu::always_inline]] inline U16 shortSum(void const* data, std::size_t n, U16 initial) noexcept {
  static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
  constexpr bool little = std::endian::native == std::endian::little;
  auto const* p = static_cast<U8 const*>(data);
  // The bytes past the first word go into a second one at the same places, the rest zero.
  U64 lo = 0, hi = 0;
  if (n >= 8) {
    lo = load64(p);
    if (n > 8) {
      U64 const w = load64(p + n - 8);
      unsigned const drop = 8 * static_cast<unsigned>(16 - n);
      hi = little ? w >> drop : w << drop;
    }
  } else if (n >= 4) {
    U64 const a = load32(p), b = load32(p + n - 4);
    unsigned const drop = 8 * static_cast<unsigned>(8 - n);
    U64 const rest = little ? (b >> drop) << 32 : (b << drop) & 0xFFFFFFFF;
    lo = little ? a | rest : a << 32 | rest;
  } else {
    for (std::size_t i = 0; i < n; ++i) lo |= little ? U64{p[i]} << (8 * i) : U64{p[i]} << (56 - 8 * i);
  }
  U64 sum = lo + hi;
  sum += sum < lo;
  // Fold to 16 bits, the machine's order, then as big-endian words; add the initial sum.
  sum = (sum & 0xFFFFFFFF) + (sum >> 32);
  sum = (sum & 0xFFFFFFFF) + (sum >> 32);
  sum = (sum & 0xFFFF) + (sum >> 16);
  sum = (sum & 0xFFFF) + (sum >> 16);
  auto folded = static_cast<U16>(sum);
  if (little) folded = Strand::ipChecksumSwapped(folded);
  return Strand::ipChecksumAdd(folded, initial);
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

/// How every frame of a switch begins while its bridge address stays: the Ethernet, LLC and
/// SNAP headers (source address and length still to fill in), the CDP header (checksum still 0)
/// and the Device-ID TLV; with the sum of the CDP part of it. Kept for the last address only:
/// all transmitters of a switch share it.
struct DeviceHead {
  Strand::EthAddr addr;
  bool known = false;
  U8 bytes[kCdpOffset + kHead];
  U16 sum = 0;

  U8 const* cdp() const noexcept { return bytes + kCdpOffset; }
  char const* text() const noexcept { return reinterpret_cast<char const*>(cdp()) + kCdpHeader + kTlvHeader; }
};

DeviceHead const& deviceHead(Strand::EthAddr const& addr) noexcept {
  static DeviceHead head;
  if (head.known && sameAddr(addr, head.addr)) [[likely]] return head;
  std::memcpy(head.bytes, headerTemplate().data(), kCdpOffset);
  U8* const cdp = head.bytes + kCdpOffset;
  cdp[0] = CDP_VERSION;
  cdp[1] = CDP_DEFAULT_TTL;
  cdp[2] = cdp[3] = 0;
  putU16(cdp + kCdpHeader, DEVICE_ID_TLV);
  putU16(cdp + kCdpHeader + 2, kTlvHeader + kDeviceText);
  char text[kDeviceText + 1];
  addr.stringValueTo(text);
  std::memcpy(cdp + kCdpHeader + kTlvHeader, text, kDeviceText);
  head.sum = Strand::ipChecksumSum(cdp, kHead);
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
  /// Counts `n` text bytes of a TLV already written before the cursor, known to fit.
  void writtenIs(std::size_t n) noexcept { total_ += n; }
  /// Copies `n` bytes of whole TLVs, holding `textBytes` of text, known to be what the next
  /// `textIs` and `platformIs` calls would write.
  void copiedIs(U8 const* from, std::size_t n, std::size_t textBytes) {
    if (layout_ || total_ + textBytes > cdpTextBudget) {
      // The copy would pass the budget, and with it the packet's room.
      replay(reinterpret_cast<char const*>(from), reinterpret_cast<char const*>(from) + n);
      return;
    }
    std::memcpy(cursor_, from, n);
    cursor_ += n;
    total_ += textBytes;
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
  [[gnu::noinline]] void handOver() {
    char* const end = cursor_;
    cursor_ = first_;
    layout_.emplace(cursor_, false);
    replay(first_, end);
  }
  /// Feeds whole TLVs written elsewhere through `textIs` and `platformIs`.
  void replay(char const* at, char const* end) {
    while (at < end) {
      auto const* p = reinterpret_cast<U8 const*>(at);
      U16 const type = getU16(p);
      std::size_t const n = getU16(p + 2) - kTlvHeader;
      if (type == PLATFORM_TLV) platformIs();
      else textIs(type, at + kTlvHeader, n);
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

[[gnu::always_inline]] inline bool sameText(std::string const& s, U8 const* cached, std::size_t n) noexcept {
  if (s.size() != n) return false;
  return n <= kShort ? sameShort(s.data(), cached, n) : std::memcmp(s.data(), cached, n) == 0;
}

/// Where an untraced frame left its straight path: the value that differed from the cached
/// one, in hand, and what comes before it already in the packet or in the cache.
enum class Differs { port, software, host };

[[gnu::always_inline]] inline U16 portSumOf(char const* text, std::size_t n) noexcept {
  U32 const header = U32{PORT_ID_TLV} + kTlvHeader + n;
  return n <= kShort ? shortSum(text, n, static_cast<U16>(header)) : Strand::ipChecksumSum(text, n, header);
}

/// Adds the tail's sum, cached from an even offset, at `tailAt`.
U16 withTail(U16 sum, U8 const* cdp, U8 const* tailAt, U16 tailSum) noexcept {
  return Strand::ipChecksumAdd(sum, (tailAt - cdp) % 2 ? Strand::ipChecksumSwapped(tailSum) : tailSum);
}

// The rest of an untraced frame once a value differs from the cached one, or texts need
// cutting: from `differs` on, the texts go in through `DirectTexts`; the cache is renewed from
// a whole frame. `text` is the value that differed; `cursor` is past the Port-ID TLV unless
// that is the one.
[[gnu::noinline]] U16 putRest(U8* const cdp, CdpFrameSource& source, DeviceHead const& head, char*& cursor,
                              Differs differs, std::string const& text, std::size_t portLen) {
  SharedTail& tail = sharedTail();
  DirectTexts texts(cursor, reinterpret_cast<char*>(cdp + kCdpHeader), kDeviceText);
  U8* tailAt = nullptr;
  std::size_t software = 0, host = 0;
  auto softwareIs = [&](std::string const& t) {
    software = textLength(t);
    texts.textIs(SOFTWARE_TLV, t.data(), software);
    texts.platformIs();
  };
  auto hostIs = [&](std::string const& t) {
    host = textLength(t);
    texts.textIs(SYSNAME_TLV, t.data(), host);
  };
  if (differs == Differs::port) {
    texts.textIs(PORT_ID_TLV, text.data(), portLen);
    tailAt = reinterpret_cast<U8*>(cursor);
    softwareIs(source.softwareVersion());
    hostIs(source.hostName());
  } else {
    texts.writtenIs(portLen);
    tailAt = reinterpret_cast<U8*>(cursor);
    if (differs == Differs::software) {
      softwareIs(text);
      hostIs(source.hostName());
    } else {
      software = tail.software;
      texts.copiedIs(tail.bytes, kTlvHeader + software + kPlatformTlv, software);
      hostIs(text);
    }
  }
  texts.finish();
  putIp(source.managementAddr(), cursor);

  auto const cdpLen = static_cast<std::size_t>(reinterpret_cast<U8*>(cursor) - cdp);
  if (!texts.whole()) return Strand::ipChecksumSum(cdp, cdpLen);
  auto const tailLen = static_cast<std::size_t>(reinterpret_cast<U8*>(cursor) - tailAt);
  std::memcpy(tail.bytes, tailAt, tailLen);
  tail.len = tailLen;
  tail.software = software;
  tail.host = host;
  tail.sum = Strand::ipChecksumSum(tailAt, tailLen);
  U8 const* const portAt = cdp + kHead + kTlvHeader;
  U16 const portSum = portSumOf(reinterpret_cast<char const*>(portAt), static_cast<std::size_t>(tailAt - portAt));
  U16 const sum = Strand::ipChecksumAdd(head.sum, Strand::ipChecksumSwapped(portSum));
  return withTail(sum, cdp, tailAt, tail.sum);
}

// Untraced: while every value is the last frame's, the TLVs after the Port-ID and their sum come
// from the shared tail; nothing written is read back (a load of bytes just stored in smaller
// pieces waits for them). Returns the sum of the CDP part.
U16 putUntraced(U8* const cdp, CdpFrameSource& source, DeviceHead const& head, char*& cursor) {
  auto* c = reinterpret_cast<char*>(cdp + kHead);
  cursor = c;
  std::string const& port = source.portId();
  std::size_t const portLen = textLength(port);
  SharedTail const& tail = sharedTail();
  if (tail.len == 0 || kDeviceText + portLen > cdpTextBudget) {
    return putRest(cdp, source, head, cursor, Differs::port, port, portLen);
  }
  putU16(reinterpret_cast<U8*>(c), PORT_ID_TLV);
  putU16(reinterpret_cast<U8*>(c) + 2, kTlvHeader + portLen);
  copyBytes(c + kTlvHeader, port.data(), portLen);
  U16 const portSum = portSumOf(port.data(), portLen);
  c += kTlvHeader + portLen;
  cursor = c;

  std::string const& software = source.softwareVersion();
  if (!sameText(software, tail.softwareText(), tail.software)) {
    return putRest(cdp, source, head, cursor, Differs::software, software, portLen);
  }
  std::string const& host = source.hostName();
  if (!sameText(host, tail.hostText(), tail.host) ||
      kDeviceText + portLen + tail.software + tail.host > cdpTextBudget) {
    return putRest(cdp, source, head, cursor, Differs::host, host, portLen);
  }
  Strand::IpAddr const management = source.managementAddr();
  if (!tail.sameAddr(management)) [[unlikely]] {
    // The texts are the cached ones; only the address is new, and the cache takes it.
    SharedTail& renewed = sharedTail();
    std::memcpy(c, renewed.bytes, renewed.textsLen());
    cursor = c + renewed.textsLen();
    putIp(management, cursor);
    std::memcpy(renewed.bytes + renewed.textsLen(), c + renewed.textsLen(), kIpTlv);
    renewed.sum = Strand::ipChecksumSum(renewed.bytes, renewed.len);
  } else {
    std::memcpy(c, tail.bytes, tail.len);
    cursor = c + tail.len;
  }
  U16 const sum = Strand::ipChecksumAdd(head.sum, Strand::ipChecksumSwapped(portSum));
  return withTail(sum, cdp, reinterpret_cast<U8 const*>(c), tail.sum);
}

// Level 8: every TLV traced as it is written.
[[gnu::noinline]] U16 putTraced(U8* const cdp, CdpFrameSource& source, DeviceHead const& head, char*& cursor) {
  cursor = reinterpret_cast<char*>(cdp + kCdpHeader);
  TextLayout layout(cursor, true);
  layout.textIs(DEVICE_ID_TLV, head.text(), kDeviceText);
  putTexts(layout, source);
  encodeIP(source.managementAddr(), cursor);
  return Strand::ipChecksumSum(cdp, static_cast<std::size_t>(reinterpret_cast<U8*>(cursor) - cdp));
}

}  // namespace

U16 doBuildCdpFrame(Strand::Pkt& pkt, CdpFrameSource& source) {
  U8* const frame = pkt.newSharedHeadData(kReserve);
  if (!CDP_CHECK("doBuildCdpFrame", frame != nullptr)) return 0;
  U8 src[6];
  std::memcpy(src, source.srcAddr().data(), 6);
  DeviceHead const& head = deviceHead(source.deviceAddr());
  std::memcpy(frame, head.bytes, sizeof head.bytes);
  std::memcpy(frame + kSrcAddrAt, src, 6);

  U8* const cdp = frame + kCdpOffset;
  char* cursor;
  U16 const sum = cdpTrace().isEnabled(8) ? putTraced(cdp, source, head, cursor) : putUntraced(cdp, source, head, cursor);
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
