// What `cdpd status` prints for an answer, whoever sent it: a report it can read, or one
// safe line; never a crash on a report that lacks what the table reads.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/json/Json.h"
#include "host/control/StatusCommand.h"
#include "host/control/StatusReport.h"

namespace {

using host::Json;
using host::StatusCommand;

// One interface with the members the table reads. Each call gives a fresh value, so a test can
// spoil one member and know that nothing else is the cause.
Json goodReport() {
  return Json::parse(R"({"time": 1.5, "identity": {"deviceId": "00:1c:73:00:00:01", "hostName": "leaf1",
    "softwareVersion": "4.2.1", "managementAddress": "192.0.2.11"}, "interfaces": [{"name": "Ethernet1",
    "cdpEnabled": true, "enabledVia": null, "statusPresent": true, "tracker": true, "desired": true,
    "packetAccessOpen": true, "link": "up", "forwardingModel": "bridged", "framesSent": 2, "sendFailures": 0,
    "lastFrameTime": 0.0, "nextFrameTime": 30.0, "reason": null}]})");
}

// The first flag of `printoutOf` asks for JSON instead of the table, the second for that JSON on
// one line. A bad answer is thrown as a `runtime_error`; an error cdpd reports about itself is
// returned, with `report` false.
TEST(StatusCommandPrintout, ReadsWhatCdpdSendsAndRefusesTheRestInOneSafeLine) {
  Json missing = goodReport();
  missing["interfaces"][0].erase("framesSent");
  Json wrongKind = goodReport();
  // Still a valid JSON number, so the answer parses and it is reading the count that has to refuse
  // it.
  wrongKind["interfaces"][0]["framesSent"] = 1e300;  // as an integer: out of range
  Json badIdentity = goodReport();
  badIdentity["identity"] = 7;
  struct Case {
    char const* name;
    std::string answer;
    char const* thrown;  // the start of the error, or null when it is printout
  };
  Case const cases[] = {
      {"not JSON", "garbage\x1b[2J", "not an answer cdpd gives: "},
      {"no members", "{}", "not a status report cdpd gives"},
      {"an interface short of a member", missing.dump(), "not a status report cdpd gives"},
      {"a count that is no integer", wrongKind.dump(), "not a status report cdpd gives"},
      {"an identity that is no object", badIdentity.dump(), "not a status report cdpd gives"},
      {"an array", "[1, 2]", "not a status report cdpd gives"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      StatusCommand::printoutOf(c.answer, false, false);
      ADD_FAILURE() << "printout";
    } catch (std::runtime_error const& e) {
      std::string const what = e.what();
      // Only the start is compared, as the parser's own words follow for text that is not JSON.
      EXPECT_TRUE(what.starts_with(c.thrown)) << what;
      // The "garbage" case carries an escape character, which must not reach the terminal by way
      // of the error message.
      EXPECT_EQ(what.find_first_of("\n\x1b"), std::string::npos) << what;
    }
    // As JSON the answer is printout whatever it holds, once it parses.
    if (std::string(c.name) != "not JSON") {
      // Here nothing looks at the members, so even `[1, 2]` counts as a report.
      EXPECT_TRUE(StatusCommand::printoutOf(c.answer, true, true).report);
    }
  }

  // Each control character becomes one question mark, newline included, so the error stays on one
  // line: the escape and the newline give the two marks in `bad?[31m?line`.
  StatusCommand::Printout const error = StatusCommand::printoutOf(R"({"error": "bad\u001b[31m\nline"})", false, false);
  EXPECT_FALSE(error.report);
  EXPECT_EQ(error.text, "bad?[31m?line");
  // A longer error is cut to exactly `errorMax`.
  EXPECT_EQ(StatusCommand::printoutOf(R"({"error": ")" + std::string(1000, 'x') + R"("})", false, false).text.size(),
            StatusCommand::errorMax);

  StatusCommand::Printout const good = StatusCommand::printoutOf(goodReport().dump(), false, false);
  EXPECT_TRUE(good.report);
  EXPECT_EQ(good.text, host::statusText(goodReport()));
  // The text under the table keeps its newlines, as it may have several lines, but its escape
  // character is replaced.
  auto const below = [](Json const& report) { return "\nheard on " + report["interfaces"][0]["name"].get<std::string>() + "\x1b\n"; };
  EXPECT_EQ(StatusCommand::printoutOf(goodReport().dump(), false, false, below).text,
            host::statusText(goodReport()) + "\nheard on Ethernet1?\n")
      << "what is printout under the table is as safe as the table";
  EXPECT_EQ(StatusCommand::printoutOf(goodReport().dump(), true, true, below).text, goodReport().dump())
      << "the JSON holds it already";
  Json escape = goodReport();
  escape["identity"]["hostName"] = "leaf\x1b[2J1";
  std::string const table = StatusCommand::printoutOf(escape.dump(), false, false).text;
  EXPECT_NE(table.find("leaf?[2J1"), std::string::npos) << table;
  // DEL and the C1 controls may stand raw in JSON: escaped, as the same document.
  escape["identity"]["hostName"] = "a\x7f" "b\xc2\x9b" "31mc\xc3\xa9";
  for (bool const oneLine : {false, true}) {
    std::string const json = StatusCommand::printoutOf(escape.dump(), true, oneLine).text;
    EXPECT_NE(json.find(R"("a\u007fb\u009b31mc)"), std::string::npos) << json;
    EXPECT_NE(json.find("c\xc3\xa9"), std::string::npos) << "other UTF-8 stays as it is: " << json;
    // Escaping changes only how the string is written, so parsing gives back the same value.
    EXPECT_EQ(Json::parse(json), escape);
  }
  // In the table the two bytes of U+009B become one mark, not two, and the é stays.
  EXPECT_NE(StatusCommand::printoutOf(escape.dump(), false, false).text.find("a?b?31mc\xc3\xa9"), std::string::npos);
  // With a null identity the report needs no "interfaces" member to be readable.
  EXPECT_EQ(StatusCommand::printoutOf(R"({"time": 2, "identity": null})", false, false).text,
            "time 2.0 s\nthe agent is not running\n");
}

}  // namespace
