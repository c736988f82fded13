#include "host/json/TerminalColumns.h"

#include <algorithm>
#include <cwchar>

namespace host {

Utf8::Utf8() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)), old_(locale_ ? uselocale(locale_) : nullptr) {}

Utf8::~Utf8() {
  if (!locale_) return;
  uselocale(old_);
  freelocale(locale_);
}

std::pair<wchar_t, std::size_t> Utf8::next(std::string_view text) const {
  if (!locale_) return {static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[0]) < 0x80 ? 1U : 0U};
  std::mbstate_t state{};
  wchar_t c = 0;
  std::size_t const n = std::mbrtowc(&c, text.data(), text.size(), &state);
  if (n == 0) return {0, 1};  // NUL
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
    auto const [c, n] = utf8.next(text);
    columns += n == 0 || controlCharacter(c) ? 1 : static_cast<std::size_t>(utf8.width(c));
    text.remove_prefix(std::max<std::size_t>(n, 1));
  }
  return columns;
}

}  // namespace host
