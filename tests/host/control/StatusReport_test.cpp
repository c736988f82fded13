// The status report read from the real plug-in in this process: names that are not UTF-8, and
// the report built a row at a time against the one built at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "AgentOnState.h"
#include "host/control/StatusReport.h"

namespace {

using host::Json;

class StatusReportTest : public testing::Test {
 protected:
  // Virtual time stands still between two reports, so their "time" members agree and whole texts
  // can be compared.
  StatusReportTest() : a(Orba::Clock::Mode::virtualTime) {}
  void identity(std::string const& host, std::string const& software) {
    a.patch({{"bridging/config", {{"bridgeMacAddr", "00:1c:73:00:00:01"}}},
             {"sys/net/status", {{"hostname", host}, {"domainName", ""}}},
             {"hardware/entmib", {{"fixedSystem", {{"softwareRev", software}}}}}});
  }
  // Builds as the server would, a slice for each call of `doRows`, and counts the slices. Even a
  // budget of zero must do one step per call, or this loop would not end. `text()` takes the build
  // as an rvalue, so it comes last and the build is not used after it.
  std::string built(std::chrono::steady_clock::duration budget, int* slices, host::StatusRowAddition addition = {}) {
    host::StatusReportBuild build(a.agent.ptr(), a.clock->now(), std::move(addition));
    *slices = 0;
    while (!build.done()) {
      build.doRows(a.agent.ptr(), budget);
      ++*slices;
    }
    return std::move(build).text();
  }
  AgentOnState a;
};

TEST_F(StatusReportTest, namesThatAreNotUtf8AreWrittenWithTheReplacementCharacter) {
  identity("h\xfest", "Linux\xfd 6");
  a.addSending("rz\xff", 1);
  a.start();
  a.clock->doDispatch();
  int slices = 0;
  std::string const text = built(std::chrono::milliseconds(5), &slices);
  Json report;
  // The parser refuses bytes that are not UTF-8, so parsing at all shows that none were left in.
  ASSERT_NO_THROW(report = Json::parse(text)) << text;
  EXPECT_EQ(report["identity"]["hostName"], "h\xef\xbf\xbdst");
  EXPECT_EQ(report["identity"]["softwareVersion"], "Linux\xef\xbf\xbd 6");
  ASSERT_EQ(report["interfaces"].size(), 1U);
  // Split so that the digit 1 is not read as part of the hex escape.
  EXPECT_EQ(report["interfaces"][0]["name"], "rz\xef\xbf\xbd" "1");
  EXPECT_EQ(report["interfaces"][0]["sending"], true);
  // The table of the same report, as --status-at prints it, is readable too.
  std::string const table = host::statusText(host::statusReport(a.agent.ptr(), a.clock->now()));
  EXPECT_NE(table.find("h\xef\xbf\xbdst"), std::string::npos) << table;
  EXPECT_EQ(table.find('\xff'), std::string::npos) << table;
}

TEST_F(StatusReportTest, builtARowAtATimeItIsTheReportBuiltAtOnce) {
  identity("leaf1", "4.2.1");
  a.addSending("Ethernet", 40);
  // One link is down, so the rows compared are not all alike.
  a.patch(Json::parse(R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet7": {"linkStatus": "down"}}}})"));
  a.start();
  double const now = a.clock->now();
  std::string const whole = host::statusReport(a.agent.ptr(), now).dump();
  int slices = 0;
  EXPECT_EQ(built(std::chrono::steady_clock::duration::zero(), &slices), whole);
  // That is 48 calls: seven collections, one sort and forty rows.
  EXPECT_EQ(slices, 7 + 1 + 40) << "the budget spent at once: a collection of names a slice, the sort, a row a slice";
  EXPECT_EQ(built(std::chrono::hours(1), &slices), whole);
  // With an hour to spend, the same steps fit in one call.
  EXPECT_EQ(slices, 1);

  host::StatusReportBuild cut(a.agent.ptr(), now);
  // Nine steps: the seven collections, the sort and the first row. The agent is then given as
  // null, and the build ends with the one row it has, as a complete JSON document.
  for (int i = 0; i < 7 + 1 + 1; ++i) cut.doRows(a.agent.ptr(), std::chrono::steady_clock::duration::zero());
  EXPECT_TRUE(cut.doRows(nullptr, std::chrono::hours(1))) << "the agent gone: no more rows";
  Json const rest = Json::parse(std::move(cut).text());
  EXPECT_EQ(rest["interfaces"].size(), 1U);
}

TEST_F(StatusReportTest, whatIsAddedToEachRowIsInTheSlicedReportAsInTheWholeOne) {
  a.addSending("Ethernet", 5);
  a.start();
  std::vector<std::string> seen;
  host::StatusRowAddition const addition = [&seen](Json& row) {
    seen.push_back(row["name"].get<std::string>());
    row["neighbors"] = Json::array({row["name"]});
  };
  Json const whole = host::statusReport(a.agent.ptr(), a.clock->now(), addition);
  EXPECT_EQ(whole["interfaces"][4]["neighbors"], Json::array({"Ethernet5"}));
  // The whole report above already ran the addition five times; cleared so that only the sliced
  // build is counted.
  seen.clear();
  int slices = 0;
  EXPECT_EQ(built(std::chrono::steady_clock::duration::zero(), &slices, addition), whole.dump());
  EXPECT_EQ(seen, (std::vector<std::string>{"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4", "Ethernet5"}))
      << "once per row, as it is built";
}

TEST_F(StatusReportTest, anAgentNotYetStartedGivesTheHeadAlone) {
  host::StatusReportBuild build(nullptr, 2.5);
  // Done from the start, so `text()` may be taken without a call of `doRows`.
  EXPECT_TRUE(build.done());
  EXPECT_EQ(Json::parse(std::move(build).text()), Json::parse(R"({"time": 2.5, "identity": null, "interfaces": []})"));
}

}  // namespace
