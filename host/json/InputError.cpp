#include "host/json/InputError.h"

namespace host {

InputError::InputError(std::string const& message, int systemError)
    : std::runtime_error(message), systemError_(systemError) {}

InputError::InputError(std::string_view file, TextPosition where, std::string_view what, int systemError)
    : std::runtime_error(std::string(file) + ":" + where.text() + ": " + std::string(what)),
      systemError_(systemError) {}

}  // namespace host

#include <nlohmann/json.hpp>

namespace host {

std::string jsonQuoted(std::string_view text) {
  // Enough to tell a name; a longer one is cut on a character boundary and its length said.
  constexpr std::size_t shownMax = 40;
  auto quoted = [](std::string_view t) {
    return nlohmann::json(t).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  if (text.size() <= shownMax) return quoted(text);
  std::size_t keep = shownMax - 3;
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0U) == 0x80U) --keep;
  return quoted(text.substr(0, keep)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace host
