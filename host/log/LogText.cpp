/*
 * Replaces or escapes what a terminal might obey, in one pass over UTF-8 text. Both functions
 * share one test for the two-byte C1 controls, and each must step over the second byte itself.
 */
#include "host/log/LogText.h"

#include <cstdio>

namespace host {

namespace {

/// U+0080..U+009F (0xC2 0x80..0x9F) at `i`: some terminals take those as ESC sequences.
bool c1At(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

}  // namespace

std::string terminalSafe(std::string_view text, bool keepNewlines) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto const u = static_cast<unsigned char>(text[i]);
    bool const c1 = c1At(text, i);
    out += (u < 0x20 && !(keepNewlines && u == '\n')) || u == 0x7f || c1 ? '?' : text[i];
    // The pair gives one '?'; without this step its second byte would be copied as a stray
    // continuation byte.
    if (c1) ++i;
  }
  return out;
}

std::string terminalSafeJson(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  char hex[8];
  for (std::size_t i = 0; i < json.size(); ++i) {
    auto const u = static_cast<unsigned char>(json[i]);
    if (u == 0x7f || c1At(json, i)) {
      unsigned const code = u == 0x7f ? 0x7fU : static_cast<unsigned char>(json[++i]);
      std::snprintf(hex, sizeof hex, "\\u%04x", code);
      out += hex;
    } else {
      out += json[i];
    }
  }
  return out;
}

}  // namespace host
