#include "strand/IpChecksum.h"

namespace Strand {

NetU16 ipChecksumCalc(void const* data, std::size_t length, U32 initial) noexcept {
  auto const* p = static_cast<U8 const*>(data);
  U64 sum = initial;
  std::size_t i = 0;
  for (; i + 1 < length; i += 2) sum += static_cast<U32>(p[i] << 8 | p[i + 1]);
  if (i < length) sum += static_cast<U32>(p[i] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  NetU16 r;
  r.valueIs(static_cast<U16>(~sum & 0xFFFF));
  return r;
}

}  // namespace Strand
