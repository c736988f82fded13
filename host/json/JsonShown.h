#pragma once
// A value as a message shows it: short whatever the file holds.
#include <string>

#include "host/json/Json.h"

namespace host {

/// "an object", "an array", or the value as JSON, cut to 40 bytes.
std::string jsonShown(Json const& v);

}  // namespace host
