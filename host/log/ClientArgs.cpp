/*
 * Parses a client command's arguments and turns help and bad usage into exit statuses.
 */
#include "host/log/ClientArgs.h"

#include <ostream>

namespace host {

std::optional<int> parseClientArgs(CLI::App& app, std::string& path, std::vector<std::string> const& args,
                                   std::ostream& out, std::ostream& err) {
  app.add_option("--control", path, "the control socket of the cdpd to ask")->type_name("PATH");
  try {
    // CLI11 takes a vector's arguments from the back, so they go in last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (CLI::CallForHelp const&) {
    // CallForHelp is itself a ParseError, so it must be caught first.
    out << app.help();
    return 0;
  } catch (CLI::ParseError const& e) {
    err << app.get_name() << ": " << e.what() << "; see --help\n";
    return 2;
  }
  return std::nullopt;
}

}  // namespace host
