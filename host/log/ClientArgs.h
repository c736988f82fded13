#pragma once
// The command line of a command that asks a running cdpd over its control socket.
#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace host {

/// Adds `--control PATH` (into `path`) last to `app` and parses `args` into it. Returns the
/// exit status when the command is over: 0 after the help on `out`, 2 on bad usage (said on
/// `err` under the app's name); none when it goes on.
std::optional<int> parseClientArgs(CLI::App& app, std::string& path, std::vector<std::string> const& args,
                                   std::ostream& out, std::ostream& err);

}  // namespace host
