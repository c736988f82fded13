#pragma once
// Merge patches (RFC 7386) and the differences between two documents, so that a state
// change can be applied as only what moved.
#include <cstddef>
#include <cstdint>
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

/// The merge patch that brings `before` to `after`, exact for values without nulls; takes what
/// it needs out of `after`. Objects are compared member by member `depth` levels down; below
/// that, a member that differs goes into the patch whole.
Json mergePatchBetween(Json const& before, Json& after, std::size_t depth = SIZE_MAX);

/// `target` with `patch` merged in: an object patch merges member by member and a null
/// member removes that member; any other patch replaces the target whole.
Json mergePatched(Json target, Json const& patch);

char const* kindName(JsonChange::Kind kind);
std::ostream& operator<<(std::ostream& os, JsonChange const& change);

}  // namespace host
