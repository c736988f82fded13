#pragma once
// Turns byte offsets into line and column for messages.
#include <cstddef>
#include <string>
#include <vector>

#include "host/TextPosition.h"

namespace host {

class TextLines {
 public:
  explicit TextLines(std::string text);

  std::string const& text() const noexcept { return text_; }
  /// Position of the byte at `offset`; an offset past the end is the place just after
  /// the last character.
  TextPosition position(std::size_t offset) const;

 private:
  std::string text_;
  std::vector<std::size_t> lineStarts_;
};

}  // namespace host
