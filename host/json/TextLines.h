#pragma once
// Turns byte offsets into line and column for messages.
#include <cstddef>
#include <string>

#include "host/json/TextPosition.h"

namespace host {

class TextLines {
 public:
  explicit TextLines(std::string text) : text_(std::move(text)) {}

  std::string const& text() const noexcept { return text_; }
  /// Position of the byte at `offset`; an offset past the end is the place just after
  /// the last character. Counts the lines before it each time: only messages ask, and an
  /// index of line starts would cost a large file megabytes it mostly never needs.
  TextPosition position(std::size_t offset) const;

 private:
  std::string text_;
};

}  // namespace host
