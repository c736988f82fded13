#pragma once
// What a cdpd run is asked to do.
#include <optional>
#include <string>

#include "host/TraceSelection.h"

namespace host {

struct Options {
  /// Empty: the live kernel plays the state database (host/kernel/KernelHost.h).
  std::string statePath;
  // Kernel mode only; empty takes the documented default.
  std::string interfaces;
  std::string management;
  std::string software;
  std::string deviceMac;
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
