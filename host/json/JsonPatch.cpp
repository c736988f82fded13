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

namespace {

/// Where `before` has the member of `after` at `it`: a file mostly keeps its order, so
/// `before`'s members are met in step and looked up only where the orders part.
Json const* counterpart(Json const& before, Json::const_iterator& inStep, Json::iterator const& it, std::size_t& met) {
  if (inStep != before.end() && inStep.key() == it.key()) {
    ++met;
    return &*inStep++;
  }
  auto const found = before.find(it.key());
  return found == before.end() ? nullptr : &*found;
}

}  // namespace

Json mergePatchBetween(Json const& before, Json& after, std::size_t depth) {
  if (!before.is_object() || !after.is_object()) return std::move(after);
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  auto inStep = before.cbegin();
  std::size_t met = 0;
  for (auto it = after.begin(); it != after.end(); ++it) {
    Json const* old = counterpart(before, inStep, it, met);
    if (!old) members.appendNew(it.key(), std::move(*it));
    else if (!sameJson(*old, *it)) members.appendNew(it.key(), depth > 1 ? mergePatchBetween(*old, *it, depth - 1) : std::move(*it));
  }
  if (met == before.size()) return out;  // every one met: nothing removed
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (!after.contains(it.key())) members.appendNew(it.key(), nullptr);
  }
  return out;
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
