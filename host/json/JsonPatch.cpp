#include "host/json/JsonPatch.h"

#include <algorithm>

namespace host {

namespace {

void doDiff(JsonPointer const& path, Json const& before, Json const& after,
            std::vector<JsonChange>& out) {
  if (!before.is_object() || !after.is_object()) {
    if (!sameJson(before, after)) out.push_back({path, JsonChange::Kind::changed});
    return;
  }
  for (auto const& [key, value] : after.items()) {
    auto const old = before.find(key);
    if (old == before.end()) {
      out.push_back({path / key, JsonChange::Kind::added});
    } else {
      doDiff(path / key, *old, value, out);
    }
  }
  for (auto const& [key, value] : before.items()) {
    if (!after.contains(key)) out.push_back({path / key, JsonChange::Kind::removed});
  }
}

}  // namespace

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

std::vector<JsonChange> jsonDiff(Json const& before, Json const& after) {
  std::vector<JsonChange> out;
  doDiff(JsonPointer(), before, after, out);
  return out;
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
