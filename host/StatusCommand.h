#pragma once
// `cdpd status [--json] [--watch] [--control PATH]`: asks a running cdpd over its control socket.
#include <iosfwd>
#include <string>
#include <vector>

namespace host {

class StatusCommand {
 public:
  /// `args` after "status". Returns the exit status: 0 shown, 1 no answer, 2 bad usage.
  static int run(std::vector<std::string> const& args, std::ostream& out, std::ostream& err);
  /// One answer to `request` from the server at `path`; throws std::runtime_error.
  static std::string query(std::string const& path, std::string const& request, double timeoutSeconds = 5);
};

}  // namespace host
