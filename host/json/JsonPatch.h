#pragma once
// Merge patches (RFC 7386) and the differences between two documents, so that a state
// change can be applied as only what moved.
#include <ostream>
#include <vector>

#include "host/json/Json.h"

namespace host {

/// One difference between two documents. Objects are compared member by member; any other
/// value, arrays included, is one leaf compared whole.
struct JsonChange {
  enum class Kind { added, removed, changed };

  JsonPointer path;
  Kind kind;

  bool operator==(JsonChange const&) const = default;
};

/// Equality that ignores the order of object members, which Json's own comparison does not.
bool sameJson(Json const& a, Json const& b);

/// `target` with `patch` merged in: an object patch merges member by member and a null
/// member removes that member; any other patch replaces the target whole.
Json mergePatched(Json target, Json const& patch);

char const* kindName(JsonChange::Kind kind);
std::ostream& operator<<(std::ostream& os, JsonChange const& change);

}  // namespace host
