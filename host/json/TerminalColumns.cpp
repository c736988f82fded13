/*
 * Walks UTF-8 text character by character and adds up terminal widths. The C library's decoding
 * and width tables follow the current locale, so a Utf8 object switches the calling thread to a
 * UTF-8 one while it lives and restores the previous one at its end. It must therefore end on the
 * thread that made it, and nested ones in reverse order.
 */
#include "host/json/TerminalColumns.h"

#include <algorithm>
#include <cwchar>

namespace host {

namespace {

// Made once: making a locale maps its files, which cost 0.3 ms a cell in a table of 10^4 rows.
locale_t utf8Locale() {
  static locale_t const locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return locale;
}

}  // namespace

Utf8::Utf8() : locale_(utf8Locale()), old_(locale_ ? uselocale(locale_) : nullptr) {}

Utf8::~Utf8() {
  if (locale_) uselocale(old_);
}

std::pair<wchar_t, std::size_t> Utf8::next(std::string_view text) const {
  // Without the locale only ASCII is decoded; higher bytes count as not UTF-8.
  if (!locale_) return {static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[0]) < 0x80 ? 1U : 0U};
  std::mbstate_t state{};
  wchar_t c = 0;
  std::size_t const n = std::mbrtowc(&c, text.data(), text.size(), &state);
  if (n == 0) return {0, 1};  // NUL
  // mbrtowc reports invalid and truncated sequences as (size_t)-1 and -2, both larger than any
  // text.
  if (n > text.size()) return {0, 0};
  return {c, n};
}

int Utf8::width(wchar_t c) const {
  if (!locale_) return 1;
  int const w = wcwidth(c);
  return w < 0 ? 1 : w;
}

bool controlCharacter(wchar_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

std::size_t terminalColumns(std::string_view text) {
  Utf8 const utf8;
  std::size_t columns = 0;
  while (!text.empty()) {
    if (text[0] >= 0x20 && text[0] < 0x7f) {  // most names: no decoding needed
      ++columns;
      text.remove_prefix(1);
      continue;
    }
    auto const [c, n] = utf8.next(text);
    columns += n == 0 || controlCharacter(c) ? 1 : static_cast<std::size_t>(utf8.width(c));
    text.remove_prefix(std::max<std::size_t>(n, 1));
  }
  return columns;
}

}  // namespace host
