/*
 * Turns the arguments of cdpd into checked options, or into a message and an exit code.
 * doDescribe() binds the CLI11 options to an Options and, where the text needs more work, to a
 * RawOptions; parsing fills both. doFinish() then converts the raw text and checks which options
 * may go together, and some of its later checks read what earlier ones stored. Errors from CLI11
 * and InputErrors both end as exitUsage, and the run flag is set only once all checks have passed.
 */
#include "host/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>

#include "host/json/InputError.h"
#include "host/UsageError.h"

#ifndef CDPD_VERSION
// Used when the build does not define a version; `--version` then prints "cdpd unknown".
#define CDPD_VERSION "unknown"
#endif
// Where the installed plug-in lies, relative to the directory of the installed cdpd.
#ifndef CDPD_PLUGIN_DIR_FROM_BIN
#define CDPD_PLUGIN_DIR_FROM_BIN "../lib/cdpd"
#endif

namespace host {

namespace {

constexpr char programName[] = "cdpd";
constexpr char pluginName[] = "libcdpagent.so";
// The last second a pcap record's 32-bit time stamp holds; beyond it stamps would wrap, and far
// beyond it a 30 s step no longer moves a double.
constexpr double virtualTimeMax = 4294967295.0;

/// The parts of the command line that need checking after CLI11 has read it.
struct RawOptions {
  // Held as text so that doFinish() can quote in its message exactly what was typed.
  std::string virtualTime;
  std::string statusAt;
  std::vector<std::string> traces;
  std::vector<std::string> summary;
  std::vector<std::string> receive;
};

// A CLI11 validator reports success with an empty string. This one matters most for `--state`: an
// empty statePath means the live kernel, so an empty argument would otherwise select it silently.
CLI::Validator const nonEmpty(
    [](std::string& text) { return text.empty() ? std::string("must not be empty") : std::string(); },
    "");

// The lookup is exact, so "JSON" is refused. The error message in doFinish() spells these names
// out and has to change with them.
std::map<std::string, SummaryFormat> const summaryFormats = {
    {"table", SummaryFormat::table}, {"json", SummaryFormat::json}, {"timeline", SummaryFormat::timeline}};

std::string footer() {
  std::string knownFacilities;
  // Taken from TraceSelection, so the help follows the list of facilities there.
  for (std::string_view f : TraceSelection::knownFacilities) {
    if (!knownFacilities.empty()) knownFacilities += ", ";
    knownFacilities += f;
  }
  return "Examples:\n"
         "  cdpd --state examples/switch.json --script examples/script.json \\\n"
         "       --pcap /tmp/cdp.pcap --virtual-time 100 --summary=timeline   # simulated, into a file\n"
         "  cdpd --user nobody                                                # this machine, live\n"
         "  cdpd --state /etc/cdpd/state.json --user nobody                   # real time, raw sockets\n"
         "\n"
         "The state file is JSON, one key per state-database path: see cdpd(8), section STATE FILE,\n"
         "and the examples in /usr/share/doc/cdpd/examples (examples/ in the source tree).\n"
         "Trace facilities (case-insensitive): " + knownFacilities + "; levels 0 (errors) to 9.\n"
         "Signals: SIGHUP reads the kernel or the state file again, SIGINT and SIGTERM stop.\n"
         "Exit status: 0 stopped by a signal or at the end of virtual time, 1 cannot send (no\n"
         "interface of the state file could be opened, no CAP_NET_RAW), 2 bad usage or a file that\n"
         "cannot be used. On the live kernel, no interface chosen yet is a warning, not an exit.\n"
         "Without --pcap, frames go out on raw packet sockets: that needs CAP_NET_RAW.\n"
         "cdpd status [--json] [--watch] [--control PATH] asks a running cdpd (cdpd status --help).\n"
         "cdpd neighbors [--json] [--detail] [--control PATH] shows the CDP neighbours it hears.\n"
         "cdpd reload [PID] sends SIGHUP to a running cdpd (default: $MAINPID; systemctl reload cdpd).";
}

// CLI11 keeps references to the targets bound here and writes to them during parsing, so `options`
// and `raw` must outlive the parse.
void doDescribe(CLI::App& app, Options& options, RawOptions& raw) {
  app.add_option("--state", options.statePath,
                 "JSON file of the state database to start from (default: none, the live kernel's state)")
      ->type_name("FILE")
      ->check(nonEmpty);
  // For the options that describe the live kernel. doFinish() refuses these with `--state` from
  // its own list of names, so an option added here must be added there too.
  auto const kernel = [&](char const* name, std::string& to, char const* type, char const* help) {
    app.add_option(name, to, help)->type_name(type)->check(nonEmpty);
  };
  kernel("--interfaces", options.interfaces, "PATTERNS",
         "comma-separated globs of kernel names to announce on, !PATTERN excludes"
         " (default: hardware Ethernet ports, bond and team masters)");
  kernel("--management", options.management, "IFACE",
         "interface whose IPv4 address is announced (default: that of the IPv4 default route,"
         " else the first with a global IPv4 address)");
  kernel("--software", options.software, "TEXT",
         "software version announced (default: kernel name and release), up to its first '-' as the agent"
         " cuts it: 'Acme OS 2.4-rc1' is announced as 'Acme OS 2.4'");
  kernel("--device-mac", options.deviceMac, "MAC",
         "device id MAC (default: permanent MAC of the management interface, else of the first chosen one)");
  app.add_option("--pcap", options.pcapPath, "write every frame sent to this pcap file instead of the wire")
      ->type_name("FILE")
      ->check(nonEmpty);
  app.add_option("--virtual-time", raw.virtualTime,
                 "with --pcap: run on virtual time, as fast as the work allows, for SECONDS")
      ->type_name("SECONDS");
  app.add_option("--script", options.scriptPath,
                 "JSON list of {\"at\": SECONDS, \"state\": {...}} changes to apply")
      ->type_name("FILE")
      ->check(nonEmpty);
  // Without allow_extra_args(false), an option bound to a vector would also take the words that
  // follow its value. This way each `--trace` takes one.
  app.add_option("--trace", raw.traces, "turn trace levels on, e.g. Cdp/0-8;Pam/0,1 (repeatable)")
      ->type_name("FACILITY/LEVELS")
      ->allow_extra_args(false);
  app.add_option("--plugin", options.pluginPath,
                 "agent plug-in to load (default: libcdpagent.so beside cdpd, else where it is installed)")
      ->type_name("PATH")
      ->check(nonEmpty);
  app.add_option("--summary", raw.summary,
                 "with --pcap: show every frame sent, as a table (the default), json (one object per line) "
                 "or a timeline of the ports")
      ->type_name("[=FORMAT]")
      ->expected(0, 1)
      ->allow_extra_args(false);
  app.add_option("--user", options.user,
                 "when started as root: switch to this user, keeping only CAP_NET_RAW, before reading files")
      ->type_name("NAME")
      ->check(nonEmpty);
  app.add_option("--control", options.controlPath,
                 "serve `cdpd status` on this Unix socket (default: $RUNTIME_DIRECTORY/control, "
                 "/run/cdpd/control as root or with --user, else $XDG_RUNTIME_DIR/cdpd/control, else "
                 "/tmp/cdpd-UID/control if that directory is the user's own with mode 0700)")
      ->type_name("PATH")
      ->check(nonEmpty);
  app.add_option("--status-at", raw.statusAt, "with --virtual-time: print the status table at these times")
      ->type_name("T[,T...]");
  // The leading "!" makes this a negative flag: giving `--no-neighbors` stores false in
  // options.neighbors.
  app.add_flag("!--no-neighbors", options.neighbors,
               "do not listen for CDP neighbours (default: listen on every interface cdpd sends on)");
  app.add_option("--receive", raw.receive,
                 "with --pcap: CDP frames received on IFACE come from this pcap or pcapng file, each when"
                 " the clock reaches its time stamp (repeatable)")
      ->type_name("IFACE=FILE")
      ->allow_extra_args(false);
  app.set_version_flag("--version", std::string(programName) + " " + CDPD_VERSION);
  app.footer(footer());
}

/// A number of seconds, or nothing when `text` is not one.
std::optional<double> secondsOf(std::string const& text) {
  double value = 0;
  // from_chars ignores the locale and accepts neither leading spaces nor a plus sign. It stops at
  // the first character that does not fit, so the end is compared too: "10s" stops after "10" and
  // is refused.
  auto const [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (err != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/// Checks CLI11 cannot express; throws InputError.
void doFinish(CLI::App const& app, Options& options, RawOptions const& raw) {
  if (app.count("--virtual-time") > 0) {
    std::optional<double> const seconds = secondsOf(raw.virtualTime);
    // from_chars also reads "inf" and "nan" as numbers, hence the test for a finite value.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) {
      throw InputError("--virtual-time: SECONDS must be a non-negative number, not \"" + raw.virtualTime + "\"");
    }
    if (*seconds > virtualTimeMax) {
      throw InputError("--virtual-time: SECONDS must be at most 4294967295, the last second a pcap time stamp holds, not \"" +
                       raw.virtualTime + "\"");
    }
    if (!options.pcapPath) {
      throw InputError("--virtual-time needs --pcap: on virtual time, frames would leave as fast as the machine can");
    }
    // Stored before the checks on `--script` and `--status-at`, which read it.
    options.virtualTime = seconds;
  }
  try {
    options.trace = TraceSelection::parsed(raw.traces);
  } catch (InputError const& e) {
    throw InputError(std::string("--trace: ") + e.what());
  }
  if (app.count("--summary") > 0) {
    // `--summary` without a format arrives as no value or as an empty one, and both mean the
    // table.
    std::string const format = raw.summary.empty() || raw.summary.front().empty() ? "table" : raw.summary.front();
    auto const found = summaryFormats.find(format);
    if (found == summaryFormats.end()) {
      throw InputError("--summary: unknown format \"" + format + "\"; known: table, json, timeline");
    }
    options.summary = found->second;
    if (!options.pcapPath) throw InputError("--summary needs --pcap: it shows the frames written there");
    if (options.pcapPath == "-") throw InputError("--summary and --pcap - cannot share standard output");
  }
  for (char const* name : {"--interfaces", "--management", "--software", "--device-mac"}) {
    if (!options.statePath.empty() && app.count(name) > 0) {
      throw InputError(std::string(name) + " is for the live kernel; it cannot be given with --state");
    }
  }
  // With the earlier test for `--pcap`, virtual time thus needs both a state file and a capture
  // file.
  if (options.statePath.empty() && (options.scriptPath || options.virtualTime)) {
    throw InputError("--script and --virtual-time need --state: the live kernel runs in real time");
  }
  if (app.count("--status-at") > 0) {
    if (!options.virtualTime) throw InputError("--status-at needs --virtual-time");
    std::stringstream list(raw.statusAt);
    for (std::string item; std::getline(list, item, ',');) {
      // If std::stod throws, `used` stays 0 and `t` stays -1. The first fails the length test for
      // an item with text in it, the second catches an empty item, as in "5,,10". For "5s" one
      // character of two is used, so it is refused as well.
      std::size_t used = 0;
      double t = -1;
      try {
        t = std::stod(item, &used);
      } catch (std::exception const&) {
      }
      if (used != item.size() || !std::isfinite(t) || t < 0) {
        throw InputError("--status-at: \"" + item + "\" is no time in seconds");
      }
      // A time equal to the end of virtual time is accepted.
      if (t > *options.virtualTime) throw InputError("--status-at: " + item + " is after the end of virtual time");
      options.statusAt.push_back(t);
    }
  }
  for (std::string const& item : raw.receive) {
    // Splits at the first "=", so the file name may contain more of them: "eth0=a=b.pcap" gives
    // "eth0" and "a=b.pcap". Both sides must be non-empty.
    std::size_t const eq = item.find('=');
    if (eq == 0 || eq == std::string::npos || eq + 1 == item.size()) {
      throw InputError("--receive: \"" + item + "\" is not IFACE=FILE");
    }
    options.receive.emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }
  if (!options.receive.empty() && !options.pcapPath) throw InputError("--receive needs --pcap: on the wire, frames are received from it");
  if (!options.receive.empty() && !options.neighbors) throw InputError("--receive and --no-neighbors exclude each other");
  if (options.pluginPath.empty()) options.pluginPath = CommandLine::defaultPluginPath();
}

}  // namespace

CommandLine CommandLine::parsed(std::vector<std::string> const& args) {
  CommandLine result;
  CLI::App app("Runs the CDP agent plug-in on this machine's interfaces, or against a state database given as JSON.", programName);
  // Keeps unknown arguments in remaining() instead of making CLI11 throw, so that leftOverText()
  // can word the message.
  app.allow_extras();
  RawOptions raw;
  doDescribe(app, result.options_, raw);
  try {
    // CLI11 expects a vector of arguments in reverse order, last one first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
    if (std::string const extra = leftOverText(app.remaining()); !extra.empty()) throw InputError(extra + "; see --help");
    doFinish(app, result.options_, raw);
    result.run_ = true;
  } catch (CLI::CallForHelp const&) {
    // The handlers for help and version must stand before the one for ParseError, from which both
    // exceptions derive. Neither sets an exit code, since printing these texts is not an error.
    result.message_ = app.help();
    while (result.message_.ends_with('\n')) result.message_.pop_back();
  } catch (CLI::CallForVersion const& e) {
    result.message_ = e.what();
  } catch (CLI::ParseError const& e) {
    // An unknown option explains a missing one better than the other way round.
    std::string const extra = leftOverText(app.remaining());
    result.exitCode_ = exitUsage;
    result.message_ = std::string(programName) + ": " + (extra.empty() ? usageErrorText(app, e) : extra) + "; see --help";
  } catch (InputError const& e) {
    result.exitCode_ = exitUsage;
    result.message_ = std::string(programName) + ": " + e.what();
  }
  return result;
}

CommandLine CommandLine::parsed(int argc, char const* const* argv) {
  // Skips the program name. With argc 0, std::min keeps the start from passing the end, and the
  // list is empty.
  return parsed(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

std::string CommandLine::defaultPluginPath() {
  std::error_code error;
  // On Linux this link leads to the running executable, so the search does not depend on the
  // working directory or on how cdpd was called. If it cannot be read, the bare file name is
  // returned.
  std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return pluginName;
  std::filesystem::path const beside = self.parent_path() / pluginName;
  // With the default directory, /usr/bin/cdpd gives /usr/lib/cdpd/libcdpagent.so;
  // lexically_normal() removes the "..".
  std::filesystem::path const installed = (self.parent_path() / CDPD_PLUGIN_DIR_FROM_BIN / pluginName).lexically_normal();
  // The installed path is chosen only when nothing lies beside cdpd and the installed file exists.
  // If neither is found, the path beside cdpd is returned. Passing `error` keeps exists() from
  // throwing; a failed test counts as not found.
  return (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error) ? installed : beside)
      .string();
}

}  // namespace host
