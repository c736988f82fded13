/*
 * Settles on one process id, from the argument or else from MAINPID, checks through /proc that it
 * belongs to a cdpd, and only then sends SIGHUP. Each check returns its own exit status, so the
 * signal is the last step.
 */
#include "host/ReloadCommand.h"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace host {

namespace {

constexpr char usage[] = "usage: cdpd reload [PID] (default: $MAINPID, as systemd sets it for ExecReload)";

}  // namespace

int ReloadCommand::run(std::vector<std::string> const& args, std::ostream& err) {
  if (args.size() > 1 || (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))) {
    err << "cdpd reload: " << usage << '\n';
    return args.size() > 1 ? 2 : 0;
  }
  char const* env = std::getenv("MAINPID");
  std::string const text = !args.empty() ? args[0] : env ? env : "";
  if (text.empty()) {
    err << "cdpd reload: no process given; " << usage << '\n';
    return 2;
  }
  pid_t pid = 0;
  auto const [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // from_chars stops at the first character it cannot use, so the end check turns away "12x". It
  // does accept a minus sign, and kill() would take 0 or a negative number as a group of
  // processes, hence pid <= 0.
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 0) {
    err << "cdpd reload: \"" << text << "\" is no process id; " << usage << '\n';
    return 2;
  }
  // A stale or mistyped id must not hang up some other program.
  std::string comm;
  std::getline(std::ifstream("/proc/" + text + "/comm"), comm);
  if (comm != "cdpd") {
    err << "cdpd reload: process " << pid << (comm.empty() ? " does not exist" : " is not cdpd but " + comm) << '\n';
    return 1;
  }
  if (kill(pid, SIGHUP) != 0) {
    err << "cdpd reload: process " << pid << ": " << std::strerror(errno) << '\n';
    return 1;
  }
  return 0;
}

}  // namespace host
