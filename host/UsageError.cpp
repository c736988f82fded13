/*
 * Rewords CLI11 parse errors by finding the option the error text begins with and choosing a
 * phrase by error class. When no such option is found, or the class has no phrase here, CLI11's
 * own text is passed on with newlines made spaces.
 */
#include "host/UsageError.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace host {

namespace {

/// CLI11 starts its texts with the option's name; the name, if that option exists.
CLI::Option const* optionNamedIn(CLI::App const& app, std::string const& text) {
  std::size_t const end = text.find_first_of(": ");
  if (end == 0 || end == std::string::npos || !text.starts_with("-")) return nullptr;
  return app.get_option_no_throw(text.substr(0, end));
}

std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

std::string usageErrorText(CLI::App const& app, CLI::ParseError const& error) {
  std::string const what = error.what();
  CLI::Option const* const option = optionNamedIn(app, what);
  std::string const name = option ? option->get_name() : std::string();
  if (dynamic_cast<CLI::RequiredError const*>(&error) && option) {
    return name + " " + option->get_type_name() + " is required";
  }
  if (dynamic_cast<CLI::ArgumentMismatch const*>(&error) && option) {
    // A repeated option and a missing value can both arrive as ArgumentMismatch, so repetition is
    // tested first.
    if (option->count() > 1 || what.find("At Most") != std::string::npos) return name + " is given more than once";
    if (option->get_type_name().empty()) return name + " takes no value";
    return name + " needs a value: " + option->get_type_name();
  }
  return oneLine(what);
}

std::string leftOverText(std::vector<std::string> const& leftOver) {
  if (leftOver.empty()) return {};
  std::string const& first = leftOver.front();
  if (first.starts_with("-") && first.size() > 1) {
    // "--foo=3" is reported as --foo; without '=' find gives npos and the whole argument stays. A
    // lone "-" counts as an unexpected argument instead.
    return "unknown option " + first.substr(0, first.find('='));
  }
  return "unexpected argument \"" + first + "\"";
}

}  // namespace host
