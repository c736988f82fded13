#pragma once
// What a cdpd run is asked to do.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/TraceSelection.h"
#include "host/summary/SummaryFormat.h"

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
  SummaryFormat summary = SummaryFormat::none;
  /// Set: the account to switch to, when started as root, before any file is read.
  std::optional<std::string> user;
  /// The control socket; unset: the default path, served in real time only.
  std::optional<std::string> controlPath;
  /// Virtual time only: print the status table at these times.
  std::vector<double> statusAt;
  /// CDP neighbours: listened for in real mode unless --no-neighbors; --receive feeds them
  /// from capture files instead (host/neighbors/NeighborService.h).
  bool neighbors = true;
  std::vector<std::pair<std::string, std::string>> receive;
};

}  // namespace host
