/*
 * Parses the arguments, sends the request "neighbors" through `query` and prints the reply as JSON
 * or as text. Output is written only after the reply has parsed and has the expected form;
 * otherwise a message goes to `err` and nothing to `out`.
 */
#include "host/neighbors/NeighborsCommand.h"

#include <CLI/CLI.hpp>
#include <ostream>
#include <stdexcept>

#include "host/json/Json.h"
#include "host/log/ClientArgs.h"
#include "host/log/LogText.h"
#include "host/neighbors/NeighborReport.h"

namespace host {

namespace {

/// JSON safe on a terminal: every byte beyond ASCII escaped, and DEL too.
std::string terminalJson(Json const& j) {
  return terminalSafeJson(j.dump(2, ' ', true, Json::error_handler_t::replace));
}

}  // namespace

int NeighborsCommand::run(std::vector<std::string> const& args, std::ostream& out, std::ostream& err,
                          Query const& query, std::string const& defaultPath) {
  CLI::App app("Shows the CDP neighbours a running cdpd hears, per interface.", "cdpd neighbors");
  bool json = false;
  bool detail = false;
  std::string path = defaultPath;
  app.add_flag("--json", json, "print them as JSON (every field decoded, with or without --detail)");
  app.add_flag("--detail", detail, "print every field decoded, neighbour by neighbour");
  // A status from parseClientArgs ends the run here, before any query is made.
  if (auto const over = parseClientArgs(app, path, args, out, err)) return *over;
  try {
    Json const report = Json::parse(query(path, "neighbors"));
    if (report.is_object() && report.contains("error")) {
      Json const& why = report["error"];
      // The cut to 300 bytes comes before shownText, so a UTF-8 sequence split by it still ends up
      // as '?'.
      err << "cdpd neighbors: " << shownText((why.is_string() ? why.get<std::string>() : why.dump()).substr(0, 300)) << '\n';
      return 1;
    }
    // Thrown rather than returned, so that it ends in the handler below with the other failures.
    if (!report.is_object() || !report.contains("neighbors") || !report["neighbors"].is_array()) {
      throw std::runtime_error("not a neighbours report cdpd gives");
    }
    out << (json ? terminalJson(report) + "\n" : neighborsText(report, detail));
    // Json::exception derives from std::exception, so its handler must stand first to give its own
    // message.
    return 0;
  } catch (Json::exception const& e) {
    err << "cdpd neighbors: not an answer cdpd gives: " << shownText(e.what()) << '\n';
  } catch (std::exception const& e) {
    err << "cdpd neighbors: " << shownText(e.what()) << '\n';
  }
  return 1;
}

}  // namespace host
