/*
 * Finds the line by counting the breaks before an offset, and the column by counting characters
 * from the last of them. A break at the offset itself still belongs to the line it ends.
 */
#include "host/json/TextLines.h"

#include <algorithm>
#include <string_view>

namespace host {

namespace {

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

}  // namespace

TextPosition TextLines::position(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  std::string_view const before(text_.data(), offset);
  std::size_t const line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  std::size_t const lastBreak = before.rfind('\n');
  std::size_t start = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
  // Editors do not show a byte order mark, so columns count from after it.
  if (start == 0 && offset >= 3 && text_.starts_with("\xEF\xBB\xBF")) start = 3;
  // Each character has one byte that is not a continuation. In "aéb" the b is at offset 3 with two
  // such bytes before it, hence column 3.
  auto const characters = std::count_if(text_.begin() + static_cast<std::ptrdiff_t>(start),
                                        text_.begin() + static_cast<std::ptrdiff_t>(offset),
                                        [](char c) { return !isUtf8Continuation(c); });
  return {line, static_cast<std::size_t>(characters) + 1};
}

}  // namespace host
