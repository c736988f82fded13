#pragma once
// UTF-8 as a terminal takes it: characters, whatever the process's locale, and the columns
// they fill.
#include <locale.h>

#include <cstddef>
#include <string_view>
#include <utility>

namespace host {

/// Decodes as UTF-8 whatever the process's locale, which a daemon leaves at "C".
class Utf8 {
 public:
  Utf8();
  ~Utf8();
  Utf8(Utf8 const&) = delete;
  Utf8& operator=(Utf8 const&) = delete;

  /// The character at the start of `text` and its length in bytes; 0 bytes: not UTF-8.
  std::pair<wchar_t, std::size_t> next(std::string_view text) const;
  /// Columns of a printable character.
  int width(wchar_t c) const;

 private:
  locale_t const locale_;
  locale_t const old_;
};

/// C0, DEL and C1.
bool controlCharacter(wchar_t c);

/// The columns a terminal gives `text`: two for a wide character, none for a combining one,
/// one for a control character or a byte that is not UTF-8.
std::size_t terminalColumns(std::string_view text);

}  // namespace host
