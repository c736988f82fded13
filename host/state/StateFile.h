#pragma once
// The state file: read afresh and checked whole each time it is loaded.
#include <optional>
#include <string>

#include "host/json/Json.h"
#include "host/json/JsonDocument.h"

namespace host {

class StateFile {
 public:
  explicit StateFile(std::string path) : path_(std::move(path)) {}

  std::string const& path() const noexcept { return path_; }

  /// The file's canonical state (CanonicalState.h; the entries CanonicalOptions derive are the
  /// state database's). Throws InputError "PATH:LINE:COLUMN: what is wrong". The document read
  /// goes into `read` when given, so that the caller frees it when nothing waits.
  Json doLoad(std::optional<JsonDocument>* read = nullptr) const;

 private:
  std::string path_;
};

}  // namespace host
