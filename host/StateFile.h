#pragma once
// The state as the state file and the script steps since its last load make it.
#include <string>

#include "host/CanonicalState.h"
#include "host/Json.h"
#include "host/Script.h"

namespace host {

/// Each operation checks the whole new state before it keeps any of it: on a throw nothing
/// changes, and the last good state stays the base that later steps patch.
class StateFile {
 public:
  StateFile(std::string path, CanonicalOptions options) : path_(std::move(path)), options_(options) {}

  std::string const& path() const noexcept { return path_; }

  /// Reads the file afresh and returns its canonical state; script steps applied before are
  /// dropped with the old contents. Throws InputError "PATH:LINE:COLUMN: what is wrong".
  Json doLoad();
  /// Merges `step`'s state into the current one as a patch (null deletes) and returns the
  /// canonical result. Throws InputError placed in `script`'s file.
  Json doPatch(Script const& script, Script::Step const& step);

 private:
  std::string path_;
  CanonicalOptions options_;
  /// As written, before checking: what the next patch merges into.
  Json raw_ = Json::object();
};

}  // namespace host
