// Random identity texts through the frame builder: the frame fits its 512 bytes, carries a
// valid checksum, decodes back to the texts as the cutting rule leaves them, and the one
// warning names exactly what was cut.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trace/CdpTrace.h"
#include "strand/Pkt.h"
#include "tests/fuzz/FrameChecks.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tx/wire/CdpFrame.h"

namespace {

using namespace Cdp::Agent;

/// Hands every text out of one string, reassigned at each call, as a source may: a builder
/// that kept a text past the next call would read freed or changed bytes.
class ReusingSource final : public CdpFrameSource {
 public:
  explicit ReusingSource(CdpFrameFields const& f) : f_(f) {}
  Strand::EthAddr const& srcAddr() override { return f_.src; }
  Strand::EthAddr const& deviceAddr() override { return f_.device; }
  std::string const& portId() override { return handed(f_.port); }
  std::string const& softwareVersion() override { return handed(f_.software); }
  std::string const& hostName() override { return handed(f_.host); }
  Strand::IpAddr managementAddr() override { return f_.management; }

 private:
  std::string const& handed(std::string const& s) {
    scratch_ = s;
    scratch_.shrink_to_fit();
    return scratch_;
  }
  CdpFrameFields const& f_;
  std::string scratch_;
};

struct Records final : Orba::TraceSink {
  void record(Orba::TraceRecord const& r) override {
    if (r.level <= 1) warnings.emplace_back(r.message);
  }
  std::vector<std::string> warnings;
};

/// A text from the input: a piece, repeated up to 255 times so that long texts come cheap.
std::string text(FuzzedDataProvider& in) {
  unsigned const times = in.ConsumeIntegral<std::uint8_t>();
  std::string const piece = in.ConsumeRandomLengthString(600);
  std::string s;
  for (unsigned i = 0; i <= times && s.size() < 70000; ++i) s += piece;
  return s;
}

std::string upToNul(std::string const& s) { return s.substr(0, s.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  bool const verbose = in.ConsumeBool();
  std::array<std::uint8_t, 16> raw{};
  for (auto& b : raw) b = in.ConsumeIntegral<std::uint8_t>();
  CdpFrameFields f;
  f.src = Strand::EthAddr(raw[0], raw[1], raw[2], raw[3], raw[4], raw[5]);
  f.device = Strand::EthAddr(raw[6], raw[7], raw[8], raw[9], raw[10], raw[11]);
  f.management = Strand::IpAddr::fromNetwork(std::uint32_t{raw[12]} | std::uint32_t{raw[13]} << 8 |
                                              std::uint32_t{raw[14]} << 16 | std::uint32_t{raw[15]} << 24);
  f.port = text(in);
  f.software = text(in);
  f.host = text(in);

  Records records;
  Orba::traceSinkIs(&records);
  cdpTrace().levelsEnabledIs(0, verbose ? 9 : 1);
  ReusingSource source(f);
  Orba::Ptr<Strand::Pkt> pkt = Strand::globalPktManager()->newPkt();
  FUZZ_CHECK(pkt);
  U16 const cdpLen = doBuildCdpFrame(*pkt, source);
  Orba::traceSinkIs(nullptr);
  std::vector<std::uint8_t> const frame(pkt->data(), pkt->data() + pkt->len());

  FUZZ_CHECK(cdpLen > 0);
  FUZZ_CHECK(frame.size() == 22U + cdpLen);
  FUZZ_CHECK(frame.size() <= 512);
  FUZZ_CHECK(fuzz::receiverSum(frame.data() + 22, cdpLen) == 0xFFFF);
  auto const d = decodeCdpFrame(frame.data(), frame.size());
  FUZZ_CHECK(d);
  FUZZ_CHECK(d->checksumValid);

  // The rule: cut at the first NUL, then from the end of the software text, the system name,
  // and the Port-ID, in that order, until the four fit; a cut that would split a UTF-8
  // sequence keeps none of it.
  char device[18];
  f.device.stringValueTo(device);
  std::array<std::string, 4> want{device, upToNul(f.port), upToNul(f.software), upToNul(f.host)};
  std::size_t total = 0;
  for (auto const& t : want) total += t.size();
  std::size_t excess = total > cdpTextBudget ? total - cdpTextBudget : 0;
  std::array<std::size_t, 4> cut{};
  for (std::size_t const i : {2, 3, 1}) {
    std::string const& t = want[i];
    std::size_t keep = t.size() - std::min(excess, t.size());
    auto const byte = [&t](std::size_t at) { return static_cast<unsigned char>(t[at]); };
    if (keep < t.size() && (byte(keep) & 0xC0) == 0x80) {
      for (std::size_t back = 1; back <= 4 && back <= keep; ++back) {
        unsigned char const b = byte(keep - back);
        if ((b & 0xC0) == 0x80) continue;
        std::size_t const length = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (length > back) keep -= back;
        break;
      }
    }
    cut[i] = t.size() - keep;
    want[i].resize(keep);
    excess -= std::min(excess, cut[i]);
  }
  FUZZ_CHECK(excess == 0);
  FUZZ_CHECK(d->deviceId == want[0]);
  FUZZ_CHECK(d->portId == want[1]);
  FUZZ_CHECK(d->softwareVersion == want[2]);
  FUZZ_CHECK(d->hostName == want[3]);
  FUZZ_CHECK(d->platform == "Norvik");
  FUZZ_CHECK(d->managementAddr == f.management);
  FUZZ_CHECK(d->srcAddr == f.src);

  if (total <= cdpTextBudget) {
    FUZZ_CHECK(records.warnings.empty());
    return 0;
  }
  std::string expected = "texts of " + std::to_string(total) + " bytes exceed 443; shortened ";
  char const* names[] = {"Device-ID", "Port-ID", "Software", "System name"};
  char const* sep = "";
  for (std::size_t i = 1; i < 4; ++i) {
    if (cut[i] == 0) continue;
    expected += sep + std::string(names[i]) + " by " + std::to_string(cut[i]);
    sep = ", ";
  }
  FUZZ_CHECK(records.warnings.size() == 1);
  FUZZ_CHECK(records.warnings[0] == expected);
  return 0;
}
