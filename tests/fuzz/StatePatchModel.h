#pragma once
// The incremental path checked against the whole-state one.
#include <string_view>

#include "host/state/CanonicalState.h"
#include "host/json/Json.h"
#include "host/state/StateDatabase.h"

namespace fuzz {

/// Applies `patch` to `db` with StateDatabase::doPatch, and checks it against the model: the
/// canonical form of the patch merged into what the entities held. Either both accept, and the
/// entities hold the model's state, or both refuse, the database with a placed error and nothing
/// changed; only a null naming something unknown, which the merge drops, is refused by the
/// database alone. `name` and `text` are the file the patch stands in, for judging the error.
void checkPatch(host::StateDatabase& db, host::Json const& patch, host::ErrorPlacer const& place,
                std::string_view name, std::string_view text);

}  // namespace fuzz
