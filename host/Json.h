#pragma once
// The host's JSON value type: members keep the order they were written in, so that
// changes are applied and reported in the order a person reads the file.
#include <nlohmann/json.hpp>

namespace host {

using Json = nlohmann::ordered_json;
using JsonPointer = Json::json_pointer;

}  // namespace host
