#include "host/json/JsonPatch.h"

#include <algorithm>

namespace host {

bool sameJson(Json const& a, Json const& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    if (a == b) return true;  // members in the same order, as canonical values have them
    for (auto const& [key, value] : a.items()) {
      auto const other = b.find(key);
      if (other == b.end() || !sameJson(value, *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameJson);
  }
  return a == b;
}

Json mergePatched(Json target, Json const& patch) {
  target.merge_patch(patch);
  return target;
}

char const* kindName(JsonChange::Kind kind) {
  switch (kind) {
    case JsonChange::Kind::added: return "added";
    case JsonChange::Kind::removed: return "removed";
    case JsonChange::Kind::changed: return "changed";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& os, JsonChange const& change) {
  return os << kindName(change.kind) << ' ' << change.path.to_string();
}

}  // namespace host
