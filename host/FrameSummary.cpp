#include "host/FrameSummary.h"

#include <dlfcn.h>

#include <type_traits>

namespace host {

namespace {

// The mangled name of the declaration below; the assertion keeps the two together.
constexpr char decoderSymbol[] = "_ZN3Cdp5Agent14decodeCdpFrameEPKhm";
static_assert(std::is_same_v<FrameSummary::Decoder, decltype(&Cdp::Agent::decodeCdpFrame)>);
static_assert(std::is_same_v<std::size_t, unsigned long>, "the symbol spells size_t as unsigned long");

}  // namespace

FrameSummary::Decoder FrameSummary::decoderOf(void* handle) {
  return reinterpret_cast<Decoder>(dlsym(handle, decoderSymbol));
}

void FrameSummary::doPrint(Strand::IntfId intfId, double time, U8 const* frame, std::size_t len) const {
  auto const summary = decoder_ ? decoder_(frame, len) : std::nullopt;
  writer_.doFrame({intfId, time, len, summary ? &*summary : nullptr});
}

}  // namespace host
