#pragma once
// What a cdpd run is asked to do.
#include <optional>
#include <string>

#include "host/TraceSelection.h"

namespace host {

/// How --summary shows the frames written to the pcap file.
enum class SummaryFormat { none, table, json, timeline };

struct Options {
  std::string statePath;
  std::optional<std::string> pcapPath;
  /// Set: run on virtual time for this many seconds, as fast as the work allows.
  std::optional<double> virtualTime;
  std::optional<std::string> scriptPath;
  TraceSelection trace;
  std::string pluginPath;
  SummaryFormat summary = SummaryFormat::none;
  /// Set: the account to switch to, when started as root, before any file is read.
  std::optional<std::string> user;
};

}  // namespace host
