/*
 * Records where each line starts once, when the text is taken in, so that turning an offset into a
 * line and column takes a binary search and a count within that line.
 */
#include "host/TextLines.h"

#include <algorithm>

namespace host {

namespace {

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

}  // namespace

TextLines::TextLines(std::string text) : text_(std::move(text)), lineStarts_{0} {
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == '\n') lineStarts_.push_back(i + 1);
  }
}

TextPosition TextLines::position(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  auto const next = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  std::size_t const line = static_cast<std::size_t>(next - lineStarts_.begin());
  std::size_t start = *(next - 1);
  // Editors do not show a byte order mark, so columns count from after it.
  if (start == 0 && offset >= 3 && text_.starts_with("\xEF\xBB\xBF")) start = 3;
  auto const characters = std::count_if(text_.begin() + static_cast<std::ptrdiff_t>(start),
                                        text_.begin() + static_cast<std::ptrdiff_t>(offset),
                                        [](char c) { return !isUtf8Continuation(c); });
  return {line, static_cast<std::size_t>(characters) + 1};
}

}  // namespace host
