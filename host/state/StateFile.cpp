#include "host/state/StateFile.h"

#include "host/state/CanonicalState.h"
#include "host/json/JsonText.h"
#include "host/schema/StateSchema.h"

namespace host {

// Each keyed entry is checked and made canonical as it is parsed, so that the file is never
// held whole both as written and as checked. A bad entry sends the file down the plain way
// (parse, then check in canonicalState's order), whose first complaint is the one to give.
Json StateFile::doLoad(std::optional<JsonDocument>* read) const {
  ErrorPlacer const quiet = [](JsonPointer const&, std::string_view) { return InputError(std::string()); };
  StateChecker const checker(quiet);
  static JsonPointer const nowhere;
  bool entriesChecked = true;
  JsonText::Settle const settle = [&](std::string const& part, std::string const& field, std::string const& name,
                                      Json& v) {
    if (!entriesChecked) return;
    schema::Part const* keyed = schema::partOf(part);
    if (!keyed || !keyed->isKeyed(field)) return;
    try {
      v = checker.entry(part, field, nowhere, name, v);
    } catch (InputError const&) {
      entriesChecked = false;
    }
  };
  JsonDocument doc = JsonDocument::fromFile(path_, &settle);
  auto const place = [](JsonDocument const& d) {
    return [&d](JsonPointer const& at, std::string_view what) { return d.errorAt(at, what); };
  };
  Json state;
  if (entriesChecked) {
    state = canonicalStateOfCheckedEntries(std::move(doc.value()), place(doc));
  } else {
    JsonDocument const plain = JsonDocument::fromText(doc.text(), doc.name());
    state = canonicalState(plain.value(), place(plain));
  }
  if (read) read->emplace(std::move(doc));
  return state;
}

}  // namespace host
