#pragma once
// Properties shared by the targets that read JSON input.
#include <string_view>

#include "host/Json.h"

namespace fuzz {

/// A message about bad input is one line of bounded length.
void checkErrorMessage(std::string_view message);

/// jsonDiff(before, after) is empty exactly when they are equal, and turned into a merge patch
/// it brings `before` to `after`. REQUIRES: neither holds a null.
void checkDiff(host::Json const& before, host::Json const& after);

}  // namespace fuzz
