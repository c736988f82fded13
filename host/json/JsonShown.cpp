/*
 * Names containers by kind, so only other values are dumped.
 */
#include "host/json/JsonShown.h"

namespace host {

std::string jsonShown(Json const& v) {
  if (v.is_object()) return "an object";
  if (v.is_array()) return "an array";
  // Without `replace`, a string of invalid UTF-8 would throw here.
  std::string text = v.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

}  // namespace host
