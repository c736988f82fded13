#pragma once
// Properties shared by the targets that read JSON input.
#include <string_view>

#include "host/json/Json.h"

namespace fuzz {

/// A message about bad input is one line of bounded length.
void checkErrorMessage(std::string_view message);

/// checkErrorMessage(), and the message begins "NAME:LINE:COLUMN: " with a place inside `text`.
void checkPlacedError(std::string_view message, std::string_view name, std::string_view text);

}  // namespace fuzz
