/*
 * Backs up from the wanted cut to a lead byte, then compares its sequence length with the bytes
 * kept.
 */
#include "tx/wire/CharacterCut.h"

namespace Cdp::Agent {

std::size_t characterCut(char const* text, std::size_t end) noexcept {
  auto const* p = reinterpret_cast<unsigned char const*>(text);
  auto const continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  if (!continuation(p[end])) return end;
  std::size_t lead = end;
  while (lead > 0 && end - lead < 3 && continuation(p[lead - 1])) --lead;
  if (lead == 0) return end;
  unsigned char const b = p[--lead];
  std::size_t const length = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  // E2 82 AC with end 2: lead is 0 and length 3 exceeds 2, giving 0.
  return length > end - lead ? lead : end;
}

}  // namespace Cdp::Agent
