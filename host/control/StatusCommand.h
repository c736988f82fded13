#pragma once
// `cdpd status [--json] [--watch] [--control PATH]`: asks a running cdpd over its control socket.
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/json/Json.h"

namespace host {

class StatusCommand {
 public:
  /// What the table shows under its rows, read from the same report (the neighbours heard).
  using Below = std::function<std::string(Json const& report)>;

  /// `args` after "status". Returns the exit status: 0 printout, 1 no answer, 2 bad usage.
  static int run(std::vector<std::string> const& args, std::ostream& out, std::ostream& err,
                 Below const& below = {});
  /// One answer to `request` from the server at `path`; throws std::runtime_error.
  /// An answer counts only from a server that runs as root, as this user, or as the owner
  /// of the socket's directory where only root could have placed that directory (/run/cdpd
  /// given to the account cdpd runs as); elsewhere, as in /tmp, another user could have put
  /// the socket there. A socket this user may not open is "permission denied".
  static std::string query(std::string const& path, std::string const& request, double timeoutSeconds = 5);
  /// Throws std::runtime_error unless the server connected on `fd` is one `query` trusts.
  static void doCheckServer(int fd, std::string const& path);

  /// What is printed for one answer to "status": the report (as JSON, on one line when
  /// `oneLine`, or as the table with `below` under it), or the server's error. Whatever the server sent, the text
  /// holds no control character but the newlines between lines, and an error is one line of
  /// at most errorMax bytes. Throws std::runtime_error (one such line) for an answer that is
  /// neither.
  static constexpr std::size_t errorMax = 300;
  struct Printout {
    bool report;
    std::string text;
  };
  static Printout printoutOf(std::string const& answer, bool json, bool oneLine, Below const& below = {});
};

}  // namespace host
