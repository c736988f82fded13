/*
 * Copies text in one pass, replacing what must not be shown with '?'. Plain ASCII is judged byte
 * by byte; from 0x80 up, utf8At says how many bytes to copy together.
 */
#include "host/neighbors/ShownText.h"

namespace host {

namespace {

/// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t utf8At(std::string_view s, std::size_t i) {
  auto const b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char const c = b(i);
  std::size_t const n = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
  // Keeps the reads below inside the text when a sequence is cut off by its end.
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xc0) != 0x80) return 0;
  }
  unsigned const second = b(i + 1);
  if ((c == 0xe0 && second < 0xa0) || (c == 0xed && second >= 0xa0) || (c == 0xf0 && second < 0x90) ||
      (c == 0xf4 && second >= 0x90)) {
    return 0;  // overlong, a surrogate, or past U+10FFFF
  }
  // C2 85 is the control U+0085 and gives 0; C2 A0 is U+00A0 and passes.
  if (c == 0xc2 && second < 0xa0) return 0;  // a C1 control
  return n;
}

}  // namespace

std::string shownText(std::string_view raw, bool keepNewlines) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    auto const c = static_cast<unsigned char>(raw[i]);
    if (c >= 0x80) {
      std::size_t const n = utf8At(raw, i);
      out.append(n ? raw.substr(i, n) : std::string_view("?"));
      i += n ? n : 1;
      continue;
    }
    out += (c < 0x20 && !(keepNewlines && c == '\n')) || c == 0x7f ? '?' : static_cast<char>(c);
    ++i;
  }
  return out;
}

}  // namespace host
