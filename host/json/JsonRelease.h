#pragma once
// Freeing a JSON value without memory. The library frees a container by first listing its
// children on the heap (so as not to recurse), which fails once memory has run out, and a
// destructor cannot fail: the process would end.
#include "host/json/Json.h"

namespace host {

/// Frees what `v` holds, children before their containers, and leaves it null. Allocates
/// nothing; recurses as deep as `v` nests (parsed values: at most JsonText::maxDepth).
void doRelease(Json& v) noexcept;

}  // namespace host
