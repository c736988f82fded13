#include "host/StateFile.h"

#include "host/CanonicalState.h"
#include "host/JsonDocument.h"

namespace host {

Json StateFile::doLoad() const {
  JsonDocument const doc = JsonDocument::fromFile(path_);
  return canonicalState(doc.value(), [&](JsonPointer const& at, std::string_view what) { return doc.errorAt(at, what); });
}

}  // namespace host
