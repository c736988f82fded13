#include "host/kernel/InterfaceName.h"

#include <algorithm>

namespace host {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

/// Length of the well-formed UTF-8 sequence at the start of `s`, 0 when there is none.
std::size_t utf8Length(std::string_view s) {
  auto const b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char const lead = b(0);
  std::size_t const n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4                 ? 4
                                                                       : 0;
  if (n == 0 || n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0U) != 0x80U) return 0;
  }
  // Overlong three- and four-byte forms, surrogates and code points past U+10FFFF.
  if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) > 0x9F) || (lead == 0xF0 && b(1) < 0x90) ||
      (lead == 0xF4 && b(1) > 0x8F)) {
    return 0;
  }
  return n;
}

}  // namespace

bool announceableName(std::string_view name) {
  // Space too, which the kernel refuses and the state database would.
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return isControl(static_cast<unsigned char>(c)) || c == ' ';
  });
}

std::string escapedName(std::string_view name) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    auto const c = static_cast<unsigned char>(name.front());
    std::size_t const n = isControl(c) ? 0 : utf8Length(name);
    if (n == 0) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xF];
      name.remove_prefix(1);
      continue;
    }
    if (c == '\\') out += '\\';
    out.append(name.substr(0, n));
    name.remove_prefix(n);
  }
  return out;
}

}  // namespace host
