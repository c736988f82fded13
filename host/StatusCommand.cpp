/*
 * Asks a running cdpd for its status over a Unix stream socket and prints the answer as text or
 * JSON. run() parses the options and then loops: query() sends one line and gathers the answer
 * until the server closes, and the report is parsed and shown. Without --watch the loop ends after
 * one pass; with it, the next pass follows about a second later until a signal sets stopWatching.
 */
#include "host/StatusCommand.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "host/ControlServer.h"
#include "host/Json.h"
#include "host/StatusReport.h"

namespace host {

namespace {

// Set from a signal handler, hence the type; it is never reset, so the first signal ends the watch
// for good.
volatile sig_atomic_t stopWatching = 0;
void onStop(int) { stopWatching = 1; }

/// Closes the descriptor on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::string StatusCommand::query(std::string const& path, std::string const& request, double timeoutSeconds) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Equal length is refused too, since the closing null needs a place: Linux's 108-byte sun_path
  // takes 107 characters.
  if (path.size() >= sizeof a.sun_path) throw std::runtime_error("control socket path too long: " + path);
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  Fd s{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  if (connect(s.fd, reinterpret_cast<sockaddr const*>(&a), sizeof a) != 0) {
    throw std::runtime_error("cannot connect to " + path + ": " + std::strerror(errno) + " (is cdpd running?)");
  }
  std::string const line = request + "\n";
  // MSG_NOSIGNAL turns a server that has gone away into an error here instead of a SIGPIPE that
  // would end the command. A partly sent request counts as a failure as well.
  if (send(s.fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("cannot send to " + path + ": " + std::strerror(errno));
  }
  std::string answer;
  // One deadline covers the whole answer, not each read: with 5 s allowed and 2 s gone, the next
  // poll waits at most 3000 ms.
  auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{s.fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
      throw std::runtime_error("no answer from " + path + " within " + std::to_string(timeoutSeconds) + " s");
    }
    char buf[65536];
    ssize_t const n = recv(s.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("reading from " + path + ": " + std::strerror(errno));
    // The server's close marks the end of the answer; no length or end mark is looked for.
    if (n == 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

int StatusCommand::run(std::vector<std::string> const& args, std::ostream& out, std::ostream& err) {
  CLI::App app("Shows what a running cdpd advertises and, per interface, whether it sends and why not.",
               "cdpd status");
  bool json = false;
  bool watch = false;
  std::string path = ControlServer::defaultPath();
  app.add_flag("--json", json, "print the report as JSON (one document per line with --watch)");
  app.add_flag("--watch", watch, "refresh every second until interrupted");
  app.add_option("--control", path, "the control socket of the cdpd to ask")->type_name("PATH");
  try {
    // CLI11 takes a vector of arguments last one first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (CLI::CallForHelp const&) {
    out << app.help();
    return 0;
  } catch (CLI::ParseError const& e) {
    err << "cdpd status: " << e.what() << "; see --help\n";
    return 2;
  }
  if (watch) {
    signal(SIGINT, onStop);
    signal(SIGTERM, onStop);
  }
  for (;;) {
    try {
      Json const report = Json::parse(query(path, "status"));
      // An error the server itself reports ends the command even with --watch. A failed query or
      // parse does not, so a watch lives through a restart of cdpd.
      if (report.contains("error")) {
        err << "cdpd status: " << report["error"].get<std::string>() << '\n';
        return 1;
      }
      // Moves the cursor home and clears the screen, so that each text report replaces the last;
      // JSON output must stay free of such codes.
      if (watch && !json) out << "\033[H\033[2J";
      if (json) out << report.dump(watch ? -1 : 2) << '\n';
      else out << statusText(report);
      out.flush();
    } catch (std::exception const& e) {
      err << "cdpd status: " << e.what() << '\n';
      if (!watch) return 1;
    }
    if (!watch) return 0;
    // The second is slept in ten parts, so that a signal is noticed within about 100 ms.
    for (int i = 0; i < 10 && !stopWatching; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (stopWatching) return 0;
  }
}

}  // namespace host
