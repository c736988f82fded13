#include "host/FrameSummary.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <type_traits>

namespace host {

namespace {

// The mangled name of the declaration below; the assertion keeps the two together.
constexpr char decoderSymbol[] = "_ZN3Cdp5Agent14decodeCdpFrameEPKhm";
static_assert(std::is_same_v<FrameSummary::Decoder, decltype(&Cdp::Agent::decodeCdpFrame)>);
static_assert(std::is_same_v<std::size_t, unsigned long>, "the symbol spells size_t as unsigned long");

/// A column for `text`, which may be empty.
std::string const& column(std::string const& text) {
  static std::string const none = "-";
  return text.empty() ? none : text;
}

}  // namespace

FrameSummary::Decoder FrameSummary::decoderOf(void* handle) {
  return reinterpret_cast<Decoder>(dlsym(handle, decoderSymbol));
}

void FrameSummary::doPrint(Strand::IntfId intfId, double time, U8 const* frame, std::size_t len) const {
  auto const summary = decoder_ ? decoder_(frame, len) : std::nullopt;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f", time);
  Cdp::Agent::CdpFrameSummary const none;
  Cdp::Agent::CdpFrameSummary const& s = summary ? *summary : none;
  os_ << stamp << ' ' << intfId << ' ' << column(s.deviceId) << ' ' << column(s.portId) << ' ' << len << '\n';
  os_.flush();
}

}  // namespace host
