#pragma once
// The host's JSON value type: members keep the order they were written in, so that changes are
// applied and reported in the order a person reads the file, and are found in constant time.
#include <nlohmann/json.hpp>

#include "host/json/JsonObjectMap.h"

namespace host {

using Json = nlohmann::basic_json<JsonObjectMap>;
using JsonPointer = Json::json_pointer;

}  // namespace host
