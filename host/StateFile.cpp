#include "host/StateFile.h"

#include "host/JsonDocument.h"
#include "host/JsonPatch.h"

namespace host {

Json StateFile::doLoad() {
  JsonDocument const doc = JsonDocument::fromFile(path_);
  Json canonical = canonicalState(
      doc.value(), [&](JsonPointer const& at, std::string_view what) { return doc.errorAt(at, what); },
      options_);
  raw_ = doc.value();
  return canonical;
}

// Checks only look at one value at a time, so whatever is wrong with the merged state was
// written by the step: the error is placed there.
Json StateFile::doPatch(Script const& script, Script::Step const& step) {
  Json merged = mergePatched(raw_, step.state);
  Json canonical = canonicalState(
      merged,
      [&](JsonPointer const& at, std::string_view what) {
        return script.document().errorAt(step.statePath / at, what);
      },
      options_);
  raw_ = std::move(merged);
  return canonical;
}

}  // namespace host
