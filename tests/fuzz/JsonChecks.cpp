#include "tests/fuzz/JsonChecks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/json/JsonPatch.h"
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

void checkPlacedError(std::string_view message, std::string_view name, std::string_view text) {
  checkErrorMessage(message);
  FUZZ_CHECK(message.substr(0, name.size()) == name && message.size() > name.size() + 1);
  std::size_t line = 0, column = 0, at = name.size();
  auto const number = [&](std::size_t& n) {
    FUZZ_CHECK(at < message.size() && message[at] == ':');
    std::size_t const from = ++at;
    while (at < message.size() && message[at] >= '0' && message[at] <= '9') n = n * 10 + (message[at++] - '0');
    FUZZ_CHECK(at > from && at - from < 12);
  };
  number(line);
  number(column);
  FUZZ_CHECK(message.substr(at, 2) == ": ");
  // The line exists, and the column is at most one past its end.
  std::size_t start = 0;
  for (std::size_t l = 1; l < line; ++l) {
    std::size_t const nl = text.find('\n', start);
    FUZZ_CHECK(nl != std::string_view::npos);
    start = nl + 1;
  }
  std::size_t const end = std::min(text.find('\n', start), text.size());
  FUZZ_CHECK(line >= 1 && column >= 1 && column <= end - start + 2);  // +2: the newline itself
}

void checkDiff(Json const& before, Json const& after) {
  auto const changes = host::jsonDiff(before, after);
  FUZZ_CHECK(changes.empty() == host::sameJson(before, after));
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
  if (before.is_object() && after.is_object()) FUZZ_CHECK(host::sameJson(host::mergePatched(before, patch), after));
}

}  // namespace fuzz
