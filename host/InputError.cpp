/*
 * Builds the text of input errors, with or without a position, and quotes text as JSON.
 */
#include "host/InputError.h"

namespace host {

InputError::InputError(std::string const& message) : std::runtime_error(message) {}

InputError::InputError(std::string_view file, TextPosition where, std::string_view what)
    : std::runtime_error(std::string(file) + ":" + where.text() + ": " + std::string(what)) {}

}  // namespace host

#include <nlohmann/json.hpp>

namespace host {

std::string jsonQuoted(std::string_view text) {
  // Bytes that are not valid UTF-8 become U+FFFD; the default handler would throw.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace host
