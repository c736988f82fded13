#pragma once
// What a cdpd run is asked to do.
#include <optional>
#include <string>

#include "host/TraceSelection.h"

namespace host {

struct Options {
  std::string statePath;
  std::optional<std::string> pcapPath;
  /// Set: run on virtual time for this many seconds, as fast as the work allows.
  std::optional<double> virtualTime;
  std::optional<std::string> scriptPath;
  TraceSelection trace;
  std::string pluginPath;
  /// Print one line per frame written to pcapPath.
  bool summary = false;
};

}  // namespace host
