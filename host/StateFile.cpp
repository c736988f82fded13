/*
 * Parses the file at path_ afresh and turns it into canonical state, placing errors through the
 * parsed document.
 */
#include "host/StateFile.h"

#include "host/CanonicalState.h"

namespace host {

Json StateFile::doLoad(std::optional<JsonDocument>* read) const {
  JsonDocument doc = JsonDocument::fromFile(path_);
  Json state =
      canonicalState(doc.value(), [&](JsonPointer const& at, std::string_view what) { return doc.errorAt(at, what); });
  // Moved only now, because the error callback uses doc while canonicalState() runs.
  if (read) read->emplace(std::move(doc));
  return state;
}

}  // namespace host
