/*
 * Sends one request line over a Unix-domain socket, reads until the server closes, and turns the
 * answer into text for the user. run parses the arguments and loops: query checks who serves the
 * socket, then fetches the raw answer, and printoutOf parses, checks and renders it. Failures in
 * those two travel as exceptions that run prints on err. A flag set by the signal handler, and
 * looked at between short sleeps, ends watching.
 */
#include "host/control/StatusCommand.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "host/control/ControlServer.h"
#include "host/json/Json.h"
#include "host/control/StatusReport.h"
#include "host/log/ClientArgs.h"
#include "host/log/LogText.h"

namespace host {

namespace {

// Shared with a signal handler, hence the type; the handler does nothing but set it.
volatile sig_atomic_t stopWatching = 0;
void onStop(int) { stopWatching = 1; }

/// Closes the descriptor on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

/// Whether `report` holds, of the right kind, every member the table reads.
bool tableReadable(Json const& report) {
  enum Kind { text, flag, integer, number, textOrNull, numberOrNull };
  // A missing key fails like a wrong kind. A count sent as 3.0 is a floating-point number and does
  // not pass as `integer`.
  auto const fits = [](Json const& o, char const* key, Kind kind) {
    auto const it = o.find(key);
    if (it == o.end()) return false;
    switch (kind) {
      case text: return it->is_string();
      case flag: return it->is_boolean();
      case integer: return it->is_number_integer();
      case number: return it->is_number();
      case textOrNull: return it->is_null() || it->is_string();
      case numberOrNull: return it->is_null() || it->is_number();
    }
    return false;
  };
  if (!report.is_object() || !fits(report, "time", numberOrNull) || !report.contains("identity")) return false;
  Json const& identity = report["identity"];
  if (identity.is_null()) return true;  // the agent is not running: nothing more is read
  if (!identity.is_object()) return false;
  for (char const* key : {"deviceId", "hostName", "softwareVersion", "managementAddress"}) {
    if (!fits(identity, key, text)) return false;
  }
  auto const interfaces = report.find("interfaces");
  if (interfaces == report.end() || !interfaces->is_array()) return false;
  // statusText converts members without looking at their kind, so a column it gains needs its
  // member listed here.
  static constexpr std::pair<char const*, Kind> members[] = {
      {"name", text},           {"cdpEnabled", flag},        {"enabledVia", textOrNull},
      {"statusPresent", flag},  {"tracker", flag},           {"desired", flag},
      {"packetAccessOpen", flag}, {"link", textOrNull},       {"forwardingModel", textOrNull},
      {"framesSent", integer},  {"sendFailures", integer},   {"lastFrameTime", numberOrNull},
      {"nextFrameTime", numberOrNull}, {"reason", textOrNull}};
  for (Json const& i : *interfaces) {
    if (!i.is_object()) return false;
    for (auto const& [key, kind] : members) {
      if (!fits(i, key, kind)) return false;
    }
  }
  return true;
}

/// The owner of the directory that holds `path`, when only root may have put it there (its
/// parent is root's and writable by no one else), as /run/cdpd is; else none.
std::optional<uid_t> placedOwnerOf(std::string const& path) {
  // For /run/cdpd/x, dir is /run/cdpd and the directory above is /run. A bare file name has an
  // empty parent, on which lstat fails, so it has no placed owner.
  std::filesystem::path const dir = std::filesystem::path(path).parent_path();
  struct stat d {};
  struct stat above {};
  // lstat does not follow a symbolic link, so a link standing where the directory should be is
  // refused.
  if (lstat(dir.c_str(), &d) != 0 || !S_ISDIR(d.st_mode) || stat(dir.parent_path().c_str(), &above) != 0) {
    return std::nullopt;
  }
  // /tmp is root's but has the write bit for others (1777), so a directory in it gives none; under
  // a /run of mode 0755 the owner is returned.
  if (above.st_uid != 0 || (above.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::nullopt;
  return d.st_uid;
}

}  // namespace

void StatusCommand::doCheckServer(int fd, std::string const& path) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel supplies these credentials, so they do not depend on anything the server says about
  // itself.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    throw std::runtime_error("cannot tell who serves " + path + ": " + std::strerror(errno));
  }
  // The file system is consulted last, when the uid is neither root's nor ours. An empty optional
  // equals no uid, so a path without a placed owner falls through to the throw.
  if (peer.uid == 0 || peer.uid == geteuid() || placedOwnerOf(path) == peer.uid) return;
  throw std::runtime_error(path + " is served by uid " + std::to_string(peer.uid) +
                           ", neither root, this user nor the owner of its directory: not asking it");
}

StatusCommand::Printout StatusCommand::printoutOf(std::string const& answer, bool json, bool oneLine, Below const& below) {
  auto const line = [](std::string why) { return terminalSafe(why.substr(0, errorMax), false); };
  Json report;
  try {
    report = Json::parse(answer);
  } catch (Json::exception const& e) {
    throw std::runtime_error(line(std::string("not an answer cdpd gives: ") + e.what()));
  }
  // Taken before the choice of format, so --json too gets a server error as a plain message. An
  // error that is not a string is shown as its JSON: {"error":5} gives "5".
  if (report.is_object() && report.contains("error")) {
    Json const& why = report["error"];
    return Printout{false, line(why.is_string() ? why.get<std::string>() : why.dump())};
  }
  // An indent of -1 makes dump write one line, which --watch needs for one document per line; 2
  // spreads it out.
  if (json) return Printout{true, terminalSafeJson(report.dump(oneLine ? -1 : 2))};
  if (!tableReadable(report)) throw std::runtime_error("not a status report cdpd gives");
  // `below` runs after the check, so it can count on the members checked there, and its text goes
  // through terminalSafe together with the table.
  return Printout{true, terminalSafe(statusText(report) + (below ? below(report) : std::string()), true)};
}

std::string StatusCommand::query(std::string const& path, std::string const& request, double timeoutSeconds) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // `>=` keeps room for the terminating zero: where sun_path has 108 bytes, a path of 107 fits and
  // one of 108 is refused.
  if (path.size() >= sizeof a.sun_path) throw std::runtime_error("control socket path too long: " + path);
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  Fd s{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  if (connect(s.fd, reinterpret_cast<sockaddr const*>(&a), sizeof a) != 0) {
    if (errno == EACCES) {
      throw std::runtime_error(std::string("permission denied: members of group ") + ControlServer::askersGroup +
                               " may ask");
    }
    throw std::runtime_error("cannot connect to " + path + ": " + std::strerror(errno) + " (is cdpd running?)");
  }
  // Has to come before the send, so that a server which fails the check receives no request.
  doCheckServer(s.fd, path);
  std::string const line = request + "\n";
  // MSG_NOSIGNAL turns a connection closed by the server into an error return; otherwise SIGPIPE
  // could end the process before anything is reported.
  if (send(s.fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("cannot send to " + path + ": " + std::strerror(errno));
  }
  std::string answer;
  // One deadline covers the whole answer. With 5 s and a first piece after 3, the next poll waits
  // at most 2, so a slow trickle does not extend the wait.
  auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{s.fd, POLLIN, 0};
    // The remaining time is tested first because poll takes a negative timeout as "wait without
    // limit".
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
      throw std::runtime_error("no answer from " + path + " within " + std::to_string(timeoutSeconds) + " s");
    }
    char buf[65536];
    ssize_t const n = recv(s.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("reading from " + path + ": " + std::strerror(errno));
    // The server's close marks the end of the answer; until then pieces of up to 65536 bytes are
    // joined.
    if (n == 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

int StatusCommand::run(std::vector<std::string> const& args, std::ostream& out, std::ostream& err,
                       Below const& below) {
  CLI::App app("Shows what a running cdpd advertises and, per interface, whether it sends and why not.",
               "cdpd status");
  bool json = false;
  bool watch = false;
  std::string path = ControlServer::defaultClientPath();
  app.add_flag("--json", json, "print the report as JSON (one document per line with --watch)");
  app.add_flag("--watch", watch, "refresh every second until interrupted (redrawn on a terminal, else one report after another)");
  if (auto const over = parseClientArgs(app, path, args, out, err)) return *over;
  if (watch) {
    // Installed for watching alone: a single query keeps the default action and ends at once on a
    // signal.
    signal(SIGINT, onStop);
    signal(SIGTERM, onStop);
  }
  // Redrawn in place on a terminal; into a file or a pipe, one report after another.
  bool const terminal = &out == &std::cout && isatty(STDOUT_FILENO) == 1;
  unsigned reports = 0;
  for (;;) {
    try {
      Printout const printout = printoutOf(query(path, "status"), json, watch, below);
      // An error the server itself reports ends even a watch with 1, while an exception, such as a
      // refused connection, is printed and tried again on the next round.
      if (!printout.report) {
        err << "cdpd status: " << printout.text << '\n';
        return 1;
      }
      // Cleared only after the answer is in hand, so a failed round leaves the last table on
      // screen. reports++ is reached only off a terminal and puts an empty line before the second
      // and later tables.
      if (watch && !json) out << (terminal ? "\033[H\033[2J" : reports++ > 0 ? "\n" : "");
      out << printout.text << (json ? "\n" : "");
      out.flush();
    } catch (std::exception const& e) {
      err << "cdpd status: " << e.what() << '\n';
      if (!watch) return 1;
    }
    if (!watch) return 0;
    // Ten sleeps of 100 ms make up the second, so that a stop request is noticed within about a
    // tenth of a second.
    for (int i = 0; i < 10 && !stopWatching; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (stopWatching) return 0;
  }
}

}  // namespace host
