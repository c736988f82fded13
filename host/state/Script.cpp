/*
 * Turns a parsed JSON document into a list of timed steps, checking each array item in the order
 * written and sorting only afterwards. The first bad item ends construction with an exception
 * placed at it. What a step's state contains is not looked at here, only that it is an object.
 */
#include "host/state/Script.h"

#include <algorithm>
#include <cmath>

#include "host/json/JsonShown.h"

namespace host {

Script Script::fromFile(std::string const& path) { return Script(JsonDocument::fromFile(path)); }

Script Script::fromDocument(JsonDocument document) { return Script(std::move(document)); }

Script::Script(JsonDocument document) : document_(std::move(document)) {
  Json const& items = document_.value();
  if (!items.is_array()) {
    throw document_.errorAt(JsonPointer(), "a script is a JSON array of {\"at\": SECONDS, \"state\": {...}}");
  }
  for (std::size_t i = 0; i < items.size(); ++i) steps_.push_back(parsedStep(i));
  // Steps written at 5, 0, 5 become 0, 5, 5 with the first 5 still ahead of the second; each
  // statePath keeps the index from the file.
  std::stable_sort(steps_.begin(), steps_.end(),
                   [](Step const& a, Step const& b) { return a.at < b.at; });
}

Script::Step Script::parsedStep(std::size_t index) const {
  JsonPointer const path = JsonPointer() / index;
  Json const& item = document_.value()[index];
  if (!item.is_object()) throw document_.errorAt(path, "a script step is an object {\"at\": SECONDS, \"state\": {...}}");
  // Unknown members are looked for first, so a misspelled "at" is reported by its own name, not as
  // a missing one.
  for (auto const& [key, value] : item.items()) {
    if (key != "at" && key != "state") {
      throw document_.errorAt(path / key, "unknown member " + jsonQuoted(key) + "; a step has \"at\" and \"state\"");
    }
  }
  if (!item.contains("at")) throw document_.errorAt(path, "script step lacks \"at\": SECONDS");
  if (!item.contains("state")) throw document_.errorAt(path, "script step lacks \"state\": {...}");
  Json const& at = item["at"];
  if (!at.is_number() || !std::isfinite(at.get<double>()) || at.get<double>() < 0) {
    throw document_.errorAt(path / "at", "\"at\" must be a non-negative number of seconds, not " + jsonShown(at));
  }
  if (!item["state"].is_object()) {
    throw document_.errorAt(path / "state", "\"state\" must be an object, not " + jsonShown(item["state"]));
  }
  return {at.get<double>(), path / "state", item["state"]};
}

}  // namespace host
