#pragma once
// CLI11's parse errors as one plain line each, naming the option and what is wrong with it.
#include <string>
#include <vector>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace host {

/// What went wrong in `error`, raised while `app` parsed; no program name, no trailing period.
std::string usageErrorText(CLI::App const& app, CLI::ParseError const& error);

/// Arguments CLI11 left over (in command-line order): the first one, as an unknown option or an
/// unexpected argument. Empty when nothing is left.
std::string leftOverText(std::vector<std::string> const& leftOver);

}  // namespace host
