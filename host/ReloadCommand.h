#pragma once
// `cdpd reload [PID]`: the service's ExecReload, which minimal systems can run without procps's
// kill. Sends SIGHUP to PID, else to $MAINPID as systemd sets it, once that process is a cdpd.
#include <ostream>
#include <string>
#include <vector>

namespace host {

class ReloadCommand {
 public:
  /// Exit status: 0 signalled, 1 no such cdpd or not allowed, 2 bad usage.
  static int run(std::vector<std::string> const& args, std::ostream& err);
};

}  // namespace host
