// Any bytes as a received frame: the decoder reads only within them and says the checksum is
// valid exactly when an independent sum over the CDP part, by the receivers' rule, is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/FrameChecks.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tx/wire/CdpFrame.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  // A copy of exactly `size` bytes, so that ASan sees any read past the end.
  std::vector<std::uint8_t> const frame(data, data + size);
  auto const s = Cdp::Agent::decodeCdpFrame(frame.data(), frame.size());
  if (!s) return 0;
  FUZZ_CHECK(size >= 26);
  std::size_t const cdpLen = (std::size_t{frame[12]} << 8 | frame[13]) - 8;
  FUZZ_CHECK(22 + cdpLen <= size);
  FUZZ_CHECK(s->checksumValid == (fuzz::receiverSum(frame.data() + 22, cdpLen) == 0xFFFF));
  FUZZ_CHECK(s->version == frame[22] && s->ttl == frame[23]);
  std::size_t const texts = s->deviceId.size() + s->portId.size() + s->softwareVersion.size() +
                            s->platform.size() + s->hostName.size();
  FUZZ_CHECK(texts <= cdpLen);
  return 0;
}
