// A state file, and a second text after it, taken as the daemon takes them: the first parsed,
// checked, brought to canonical form and loaded whole (a reload); the second loaded whole as
// well, and also applied as a merge patch on the first (a script step), which must agree with
// the whole-state check.
// Input: FIRST [ "\n---\n" SECOND ].
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "host/state/CanonicalState.h"
#include "host/json/InputError.h"
#include "host/json/JsonDocument.h"
#include "host/json/JsonPatch.h"
#include "host/state/StateDatabase.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/JsonChecks.h"
#include "tests/fuzz/StatePatchModel.h"

namespace {

using namespace host;

constexpr char kName[] = "fuzz.json";

/// The canonical form, written out and read back as a state file, is accepted and unchanged.
void checkFixedPoint(Json const& canonical) {
  try {
    Json const again = canonicalState(Json::parse(canonical.dump()), [](JsonPointer const&, std::string_view what) {
      return InputError(std::string(what));
    });
    FUZZ_CHECK(sameJson(again, canonical));
  } catch (InputError const& e) {
    std::fprintf(stderr, "the canonical form is rejected: %s\n", e.what());
    FUZZ_CHECK(!"the canonical form is accepted");
  }
}

/// The parsed document, or none when its syntax is refused.
std::optional<JsonDocument> parsed(std::string_view text) {
  try {
    return JsonDocument::fromText(std::string(text), kName);
  } catch (InputError const& e) {
    fuzz::checkPlacedError(e.what(), kName, text);
    return std::nullopt;
  }
}

/// The canonical state of `doc`, or null when it is refused.
Json canonicalOf(JsonDocument const& doc, std::string_view text) {
  try {
    Json c = canonicalState(doc.value(), [&](JsonPointer const& at, std::string_view what) { return doc.errorAt(at, what); });
    FUZZ_CHECK(c.is_object());
    checkFixedPoint(c);
    return c;
  } catch (InputError const& e) {
    fuzz::checkPlacedError(e.what(), kName, text);
    return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string_view const input(reinterpret_cast<char const*>(data), size);
  std::size_t const cut = input.find("\n---\n");
  std::string_view const firstText = input.substr(0, cut);
  auto const firstDoc = parsed(firstText);
  if (!firstDoc) return 0;
  Json const first = canonicalOf(*firstDoc, firstText);
  if (first.is_null() || cut == std::string_view::npos) return 0;

  // One database for the run: entities carry over from input to input, as across reloads.
  static StateDatabase* const db = new StateDatabase;
  db->doReplace(first);
  FUZZ_CHECK(sameJson(db->state(), first));

  std::string_view const secondText = input.substr(cut + 5);
  auto const secondDoc = parsed(secondText);
  if (!secondDoc) return 0;
  fuzz::checkPatch(
      *db, secondDoc->value(),
      [&](JsonPointer const& at, std::string_view what) { return secondDoc->errorAt(at, what); }, kName, secondText);

  Json const second = canonicalOf(*secondDoc, secondText);
  if (second.is_null()) return 0;
  Json const held = db->state();
  std::size_t const changes = db->doReplace(second);
  FUZZ_CHECK(sameJson(db->state(), second));
  FUZZ_CHECK((changes == 0) == sameJson(held, second));
  return 0;
}
