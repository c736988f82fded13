#include "tests/fuzz/JsonChecks.h"

#include <string>
#include <vector>

#include "host/JsonPatch.h"
#include "tests/fuzz/FuzzCheck.h"

namespace fuzz {
namespace {

using host::Json;
using host::JsonChange;

/// The value at `path` walked through objects only, or null when it is not there. Pointer
/// lookups of nlohmann's own would read a key such as "0" as an array index.
Json const* at(Json const& doc, host::JsonPointer path) {
  std::vector<std::string> keys;
  for (; !path.empty(); path = path.parent_pointer()) keys.push_back(path.back());
  Json const* p = &doc;
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
    if (!p->is_object()) return nullptr;
    auto const it = p->find(*k);
    if (it == p->end()) return nullptr;
    p = &*it;
  }
  return p;
}

/// The member at `path`, made with every object on the way to it.
Json& made(Json& doc, host::JsonPointer path) {
  std::vector<std::string> keys;
  for (; !path.empty(); path = path.parent_pointer()) keys.push_back(path.back());
  Json* p = &doc;
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) p = &(*p)[*k];
  return *p;
}

}  // namespace

void checkErrorMessage(std::string_view message) {
  FUZZ_CHECK(!message.empty());
  FUZZ_CHECK(message.size() <= 4096);
  for (char const c : message) FUZZ_CHECK(c != '\n' && c != '\r' && c != '\0');
}

void checkDiff(Json const& before, Json const& after) {
  auto const changes = host::jsonDiff(before, after);
  FUZZ_CHECK(changes.empty() == (before == after));
  FUZZ_CHECK(host::jsonDiff(after, after).empty());
  Json patch = Json::object();
  for (JsonChange const& c : changes) {
    FUZZ_CHECK(!c.path.empty());
    if (c.kind == JsonChange::Kind::removed) {
      FUZZ_CHECK(at(before, c.path) && !at(after, c.path));
      made(patch, c.path) = nullptr;
    } else {
      Json const* const now = at(after, c.path);
      FUZZ_CHECK(now != nullptr);
      FUZZ_CHECK((c.kind == JsonChange::Kind::added) == !at(before, c.path));
      made(patch, c.path) = *now;
    }
  }
  if (before.is_object() && after.is_object()) FUZZ_CHECK(host::mergePatched(before, patch) == after);
}

}  // namespace fuzz
