#pragma once
// A timed list of state changes: [{"at": SECONDS, "state": {...}}, ...].
#include <string>
#include <vector>

#include "host/json/Json.h"
#include "host/json/JsonDocument.h"

namespace host {

class Script {
 public:
  struct Step {
    double at;
    /// Where the step's state stands in document(), for messages about its contents.
    JsonPointer statePath;
    Json state;
  };

  /// Reads, parses and checks `path`; throws InputError "PATH:LINE:COLUMN: what is wrong".
  static Script fromFile(std::string const& path);
  /// Checks `document`; throws InputError placed at the offending value.
  static Script fromDocument(JsonDocument document);

  JsonDocument const& document() const noexcept { return document_; }
  /// By time; steps at the same time in the order written.
  std::vector<Step> const& steps() const noexcept { return steps_; }

 private:
  explicit Script(JsonDocument document);
  Step parsedStep(std::size_t index) const;

  JsonDocument document_;
  std::vector<Step> steps_;
};

}  // namespace host
