// A state file, and a second one after it, taken as the daemon takes them: parsed, checked,
// brought to canonical form, compared, and applied to the entities.
// Input: FIRST [ "\n---\n" SECOND ].
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/CanonicalState.h"
#include "host/InputError.h"
#include "host/JsonDocument.h"
#include "host/JsonPatch.h"
#include "host/StateDatabase.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/JsonChecks.h"

namespace {

using namespace host;

/// The canonical form, written out and read back as a state file, is accepted and unchanged.
void checkFixedPoint(Json const& canonical, bool deviceForEveryPhy) {
  try {
    Json const again = canonicalState(
        Json::parse(canonical.dump()),
        [](JsonPointer const&, std::string_view what) { return InputError(std::string(what)); },
        CanonicalOptions{deviceForEveryPhy});
    FUZZ_CHECK(again == canonical);
  } catch (InputError const& e) {
    std::fprintf(stderr, "the canonical form is rejected: %s\n", e.what());
    FUZZ_CHECK(!"the canonical form is accepted");
  }
}

/// The canonical state of `text`, or null when it is rejected.
Json canonicalOf(std::string_view text, bool deviceForEveryPhy) {
  try {
    JsonDocument const doc = JsonDocument::fromText(std::string(text), "fuzz.json");
    Json c = canonicalState(
        doc.value(), [&](JsonPointer const& at, std::string_view what) { return doc.errorAt(at, what); },
        CanonicalOptions{deviceForEveryPhy});
    FUZZ_CHECK(c.is_object());
    checkFixedPoint(c, deviceForEveryPhy);
    return c;
  } catch (InputError const& e) {
    fuzz::checkPlacedError(e.what(), "fuzz.json", text);
    return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string_view const input(reinterpret_cast<char const*>(data), size);
  std::size_t const cut = input.find("\n---\n");
  bool const devices = size > 0 && (data[size - 1] & 1) != 0;
  Json const first = canonicalOf(input.substr(0, cut), devices);
  if (cut == std::string_view::npos || first.is_null()) return 0;
  Json const second = canonicalOf(input.substr(cut + 5), devices);
  if (second.is_null()) return 0;

  fuzz::checkDiff(first, second);
  // One database for the run: entities carry over from input to input, as across reloads.
  static StateDatabase* const db = new StateDatabase;
  db->doApply(first);
  FUZZ_CHECK(db->state() == first);
  auto const changes = db->doApply(second);
  FUZZ_CHECK(db->state() == second);
  FUZZ_CHECK(changes.empty() == (first == second));
  return 0;
}
