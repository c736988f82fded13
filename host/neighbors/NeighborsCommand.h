#pragma once
// `cdpd neighbors [--json] [--detail] [--control PATH]`: asks a running cdpd what it hears.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace host {

class NeighborsCommand {
 public:
  /// One answer to a request from the server at a path; throws std::runtime_error.
  using Query = std::function<std::string(std::string const& path, std::string const& request)>;

  /// `args` after "neighbors"; `defaultPath` is the control socket asked without --control.
  /// Returns the exit status: 0 shown, 1 no answer, 2 bad usage. Whatever the server sends,
  /// what is printed holds no control character but the newlines between lines.
  static int run(std::vector<std::string> const& args, std::ostream& out, std::ostream& err, Query const& query,
                 std::string const& defaultPath);
};

}  // namespace host
