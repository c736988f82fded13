#include "tests/fuzz/StatePatchModel.h"

#include <cstdio>
#include <optional>
#include <string>

#include "host/json/InputError.h"
#include "host/json/JsonPatch.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/JsonChecks.h"

namespace fuzz {

using host::InputError;
using host::Json;

namespace {

bool hasNull(Json const& v) {
  if (v.is_null()) return true;
  if (v.is_object()) {
    for (auto const& [key, member] : v.items()) {
      if (hasNull(member)) return true;
    }
  }
  return false;
}

}  // namespace

void checkPatch(host::StateDatabase& db, Json const& patch, host::ErrorPlacer const& place, std::string_view name,
                std::string_view text) {
  Json const before = db.state();
  std::optional<Json> model;
  try {
    // Written out and read back, as a state file would be: the model sees no in-memory kinds.
    model = host::canonicalState(Json::parse(host::mergePatched(before, patch).dump()),
                                 [](host::JsonPointer const&, std::string_view what) { return InputError(std::string(what)); });
  } catch (InputError const&) {
  }
  try {
    auto const changes = db.doPatch(patch, place);
    if (!model) std::fprintf(stderr, "doPatch took what the whole-state check refuses\n");
    FUZZ_CHECK(model);
    FUZZ_CHECK(host::sameJson(db.state(), *model));
    FUZZ_CHECK(changes.empty() == host::sameJson(before, *model));
  } catch (InputError const& e) {
    // A null naming what no state holds leaves no trace in the merged state, but it is a
    // mistake that the patch path names.
    bool const unknownRemoved = hasNull(patch) && std::string_view(e.what()).find("unknown") != std::string_view::npos;
    if (model && !unknownRemoved) std::fprintf(stderr, "doPatch refused what the whole-state check takes: %s\n", e.what());
    FUZZ_CHECK(!model || unknownRemoved);
    FUZZ_CHECK(host::sameJson(db.state(), before));
    checkPlacedError(e.what(), name, text);
  }
}

}  // namespace fuzz
