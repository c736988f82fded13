#include "host/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "host/InputError.h"

namespace host {

namespace {

constexpr char programName[] = "cdpd";

/// The parts of the command line that need checking after CLI11 has read it.
struct RawOptions {
  double virtualTime = 0;
  std::vector<std::string> traces;
};

CLI::Validator const nonEmpty(
    [](std::string& text) { return text.empty() ? std::string("must not be empty") : std::string(); },
    "");

void doDescribe(CLI::App& app, Options& options, RawOptions& raw) {
  app.add_option("--state", options.statePath,
                 "JSON file of the state database to start from (default: none, the live kernel's state)")
      ->type_name("FILE")
      ->check(nonEmpty);
  auto const kernel = [&](char const* name, std::string& to, char const* type, char const* help) {
    app.add_option(name, to, help)->type_name(type)->check(nonEmpty);
  };
  kernel("--interfaces", options.interfaces, "PATTERNS",
         "comma-separated globs of kernel names to announce on, !PATTERN excludes"
         " (default: hardware Ethernet ports, bond and team masters)");
  kernel("--management", options.management, "IFACE",
         "interface whose IPv4 address is announced (default: that of the IPv4 default route,"
         " else the first with a global IPv4 address)");
  kernel("--software", options.software, "TEXT", "software version announced (default: kernel name and release)");
  kernel("--device-mac", options.deviceMac, "MAC",
         "device id MAC (default: permanent MAC of the management interface, else of the first chosen one)");
  app.add_option("--pcap", options.pcapPath, "write every frame sent to this pcap file")
      ->type_name("FILE")
      ->check(nonEmpty);
  app.add_option("--virtual-time", raw.virtualTime,
                 "run on virtual time, as fast as the work allows, for SECONDS")
      ->type_name("SECONDS");
  app.add_option("--script", options.scriptPath,
                 "JSON list of {\"at\": SECONDS, \"state\": {...}} changes to apply")
      ->type_name("FILE")
      ->check(nonEmpty);
  app.add_option("--trace", raw.traces, "turn trace levels on, e.g. Cdp/0-8;Pam/0,1 (repeatable)")
      ->type_name("FACILITY/LEVELS")
      ->allow_extra_args(false);
  app.add_option("--plugin", options.pluginPath,
                 "agent plug-in to load (default: libcdpagent.so beside cdpd)")
      ->type_name("PATH")
      ->check(nonEmpty);
  app.add_flag("--summary", options.summary,
               "with --pcap: print one line per frame sent (time, interface, device id, port id, length)")
      ->disable_flag_override();
}

/// Checks CLI11 cannot express; throws InputError.
void doFinish(CLI::App const& app, Options& options, RawOptions const& raw) {
  if (app.count("--virtual-time") > 0) {
    if (!std::isfinite(raw.virtualTime) || raw.virtualTime < 0) {
      throw InputError("--virtual-time: SECONDS must be a non-negative number");
    }
    options.virtualTime = raw.virtualTime;
  }
  try {
    options.trace = TraceSelection::parsed(raw.traces);
  } catch (InputError const& e) {
    throw InputError(std::string("--trace: ") + e.what());
  }
  if (options.summary && !options.pcapPath) {
    throw InputError("--summary needs --pcap: it shows the frames written there");
  }
  if (options.summary && options.pcapPath == "-") {
    throw InputError("--summary and --pcap - cannot share standard output");
  }
  for (char const* name : {"--interfaces", "--management", "--software", "--device-mac"}) {
    if (!options.statePath.empty() && app.count(name) > 0) {
      throw InputError(std::string(name) + " is for the live kernel; it cannot be given with --state");
    }
  }
  if (options.statePath.empty() && (options.scriptPath || options.virtualTime)) {
    throw InputError("--script and --virtual-time need --state: the live kernel runs in real time");
  }
  if (options.pluginPath.empty()) options.pluginPath = CommandLine::defaultPluginPath();
}

std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

CommandLine CommandLine::parsed(std::vector<std::string> const& args) {
  CommandLine result;
  CLI::App app("Runs the CDP agent plug-in on this machine's interfaces, or against a state database given as JSON.", programName);
  RawOptions raw;
  doDescribe(app, result.options_, raw);
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
    doFinish(app, result.options_, raw);
    result.run_ = true;
  } catch (CLI::CallForHelp const&) {
    result.message_ = app.help();
    while (result.message_.ends_with('\n')) result.message_.pop_back();
  } catch (CLI::ParseError const& e) {
    result.exitCode_ = exitUsage;
    result.message_ = std::string(programName) + ": " + oneLine(e.what()) + "; see --help";
  } catch (InputError const& e) {
    result.exitCode_ = exitUsage;
    result.message_ = std::string(programName) + ": " + e.what();
  }
  return result;
}

CommandLine CommandLine::parsed(int argc, char const* const* argv) {
  return parsed(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

std::string CommandLine::defaultPluginPath() {
  constexpr char plugin[] = "libcdpagent.so";
  std::error_code error;
  std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return plugin;
  return (self.parent_path() / plugin).string();
}

}  // namespace host
