// A script file taken as the daemon plays it: parsed, checked, and each step applied as a merge
// patch to the entities with StateDatabase::doPatch, which must agree with the whole-state check
// of the step merged into what they held; a bad step is placed in the script and changes nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/json/InputError.h"
#include "host/json/JsonDocument.h"
#include "host/json/JsonPatch.h"
#include "host/state/Script.h"
#include "host/state/StateDatabase.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/JsonChecks.h"
#include "tests/fuzz/StatePatchModel.h"

using namespace host;

namespace {
constexpr char kName[] = "fuzz-script.json";
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string_view const input(reinterpret_cast<char const*>(data), size);
  std::optional<Script> script;
  try {
    script.emplace(Script::fromDocument(JsonDocument::fromText(std::string(input), kName)));
  } catch (InputError const& e) {
    fuzz::checkPlacedError(e.what(), kName, input);
    return 0;
  }
  double last = -1e308;
  for (Script::Step const& step : script->steps()) {
    FUZZ_CHECK(step.at >= last);  // by time
    last = step.at;
    // A merge patch applied twice is applied once.
    Json const once = mergePatched(Json::object(), step.state);
    FUZZ_CHECK(sameJson(mergePatched(once, step.state), once));
  }

  // A fresh database each time: the steps play on the empty state, as after a state file of {}.
  StateDatabase db;
  for (Script::Step const& step : script->steps()) {
    fuzz::checkPatch(
        db, step.state,
        [&](JsonPointer const& at, std::string_view what) { return script->document().errorAt(step.statePath / at, what); },
        kName, input);
  }
  return 0;
}
