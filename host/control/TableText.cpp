#include "host/control/TableText.h"

#include <locale.h>

#include <algorithm>
#include <cwchar>

namespace host {

namespace {

/// Made once: making it reads the locale's file, which per cell made a table of 10^5 rows
/// take a minute.
locale_t utf8Locale() {
  static locale_t const locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return locale;
}

/// Decodes as UTF-8 whatever the process's locale, which a daemon leaves at "C".
class Utf8 {
 public:
  Utf8() : locale_(utf8Locale()), old_(locale_ ? uselocale(locale_) : nullptr) {}
  ~Utf8() {
    if (locale_) uselocale(old_);
  }
  Utf8(Utf8 const&) = delete;
  Utf8& operator=(Utf8 const&) = delete;

  /// The character at the start of `text` and its length in bytes; 0 bytes: not UTF-8.
  std::pair<wchar_t, std::size_t> next(std::string_view text) const {
    if (!locale_) return {static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[0]) < 0x80 ? 1U : 0U};
    std::mbstate_t state{};
    wchar_t c = 0;
    std::size_t const n = std::mbrtowc(&c, text.data(), text.size(), &state);
    if (n == 0) return {0, 1};  // NUL
    if (n > text.size()) return {0, 0};
    return {c, n};
  }
  /// Columns of a printable character.
  int width(wchar_t c) const {
    if (!locale_) return 1;
    int const w = wcwidth(c);
    return w < 0 ? 1 : w;
  }

 private:
  locale_t const locale_;
  locale_t const old_;
};

bool control(wchar_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

}  // namespace

std::string TableText::readable(std::string_view text) {
  Utf8 const utf8;
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto const [c, n] = utf8.next(text);
    if (n == 0) out += "\xef\xbf\xbd";
    else if (control(c)) out += '?';
    else out += text.substr(0, n);
    text.remove_prefix(std::max<std::size_t>(n, 1));
  }
  return out;
}

std::size_t TableText::columnsOf(std::string_view text) {
  Utf8 const utf8;
  std::size_t columns = 0;
  while (!text.empty()) {
    auto const [c, n] = utf8.next(text);
    columns += n == 0 || control(c) ? 1 : static_cast<std::size_t>(utf8.width(c));
    text.remove_prefix(std::max<std::size_t>(n, 1));
  }
  return columns;
}

std::string TableText::table(std::vector<std::vector<std::string>> const& rows, std::vector<bool> const& right) {
  std::vector<std::vector<std::string>> cells;
  std::vector<std::size_t> width;
  for (auto const& r : rows) {
    cells.emplace_back();
    for (std::size_t c = 0; c < r.size(); ++c) {
      cells.back().push_back(readable(r[c]));
      if (width.size() <= c) width.push_back(0);
      width[c] = std::max(width[c], columnsOf(cells.back().back()));
    }
  }
  std::string out;
  for (auto const& r : cells) {
    for (std::size_t c = 0; c < r.size(); ++c) {
      std::string const pad(width[c] - columnsOf(r[c]), ' ');
      bool const last = c + 1 == r.size();
      out += (c ? "  " : "") + (c < right.size() && right[c] ? pad + r[c] : last ? r[c] : r[c] + pad);
    }
    out += '\n';
  }
  return out;
}

}  // namespace host
