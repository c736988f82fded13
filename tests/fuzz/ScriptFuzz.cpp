// A script file taken as the daemon plays it: parsed, checked, and each step merged as a
// patch into the state before it, with the error placed in the script when a step is bad.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/InputError.h"
#include "host/JsonDocument.h"
#include "host/JsonPatch.h"
#include "host/Script.h"
#include "host/StateFile.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/JsonChecks.h"

using namespace host;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string_view const input(reinterpret_cast<char const*>(data), size);
  std::string text(input);
  Script const* script = nullptr;
  std::optional<Script> held;
  try {
    held.emplace(Script::fromDocument(JsonDocument::fromText(std::move(text), "fuzz-script.json")));
    script = &*held;
  } catch (InputError const& e) {
    fuzz::checkPlacedError(e.what(), "fuzz-script.json", input);
    return 0;
  }
  double last = -1e308;
  for (Script::Step const& step : script->steps()) {
    FUZZ_CHECK(step.at >= last);  // by time
    last = step.at;
  }

  // Never loaded: the steps patch the empty state, as after a state file of {}.
  StateFile state("/nonexistent/fuzz.json", CanonicalOptions{size % 2 == 1});
  Json raw = Json::object();
  Json canonical = emptyCanonicalState();
  for (Script::Step const& step : script->steps()) {
    Json const merged = mergePatched(raw, step.state);
    // A merge patch applied twice is applied once.
    FUZZ_CHECK(mergePatched(merged, step.state) == merged);
    try {
      Json next = state.doPatch(*script, step);
      fuzz::checkDiff(canonical, next);
      canonical = std::move(next);
      raw = merged;
    } catch (InputError const& e) {
      fuzz::checkPlacedError(e.what(), "fuzz-script.json", input);
    }
  }
  return 0;
}
