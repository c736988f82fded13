/*
 * Exercises the path from a JSON state file, through a script's steps, to the state held in a
 * database. A load replaces the whole state, while a step is a patch laid over whatever the last
 * load and earlier steps left. The tests depend on that order: they load, play steps by index,
 * rewrite the file, then reload or step again on the same object. Errors are compared as full text
 * with file, line and column, so the JSON literals' exact spacing matters.
 */
#include "host/state/StateFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "InputErrorOf.h"
#include "TempFile.h"
#include "host/state/Script.h"
#include "host/state/StateDatabase.h"

using host::Json;
using host::JsonDocument;
using host::JsonPointer;
using host::Script;
using host::StateFile;

namespace {

Script scriptOf(std::string const& text) { return Script::fromDocument(JsonDocument::fromText(text, "s.json")); }

// Opening the stream truncates the file, and the temporary is destroyed at the end of the
// statement, so the text is flushed before the next reload reads it.
void doWrite(TempFile const& file, std::string const& text) { std::ofstream(file.path()) << text; }

// Returns a reference into `state`, so the Json passed in must outlive the result.
Json const& phy(Json const& state, char const* name) {
  return state["interface/status/eth/phy/all"]["intfStatus"][name];
}

/// The state file and the script steps played over it, as cdpd keeps them.
struct Played {
  explicit Played(std::string const& path) : file(path) { db.doReplace(file.doLoad()); }
  Json const& doStep(Script const& script, std::size_t i) {
    Script::Step const& step = script.steps()[i];
    // The patch reports a fault by its place inside the step's own state. Prefixing
    // `step.statePath` turns that into a place in the whole script, from which the document finds
    // line and column.
    db.doPatch(step.state, [&](JsonPointer const& at, std::string_view what) {
      return script.document().errorAt(step.statePath / at, what);
    });
    return db.state();
  }
  Json const& doReload() {
    // `doLoad` runs before `doReplace` is entered, so a load that throws never reaches the
    // database.
    db.doReplace(file.doLoad());
    return db.state();
  }
  StateFile file;
  host::StateDatabase db;
};

TEST(StateFile, stepsPatchTheStateAndNullDeletes) {
  TempFile file("state.json", R"({"interface/status/eth/phy/all": {"intfStatus": {
      "Ethernet1": {"linkStatus": "up", "forwardingModel": 4}, "Ethernet2": {}}}})");
  Played state(file.path());
  Script const script = scriptOf(R"([
    {"at": 1, "state": {"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": "down"}}}}},
    {"at": 2, "state": {"interface/status/eth/phy/all": {"intfStatus": {"Ethernet2": null,
                                                                        "Ethernet1": {"forwardingModel": null}}}}}
  ])");
  // Copied rather than bound by reference, so that the checks on `first` see the state as step 0
  // left it.
  Json const first = state.doStep(script, 0);
  // The patch gave the text "down"; the state holds the number 1.
  EXPECT_EQ(phy(first, "Ethernet1")["linkStatus"], 1);
  EXPECT_EQ(phy(first, "Ethernet1")["forwardingModel"], 4) << "what the step does not name stays";
  Json const second = state.doStep(script, 1);
  EXPECT_FALSE(second["interface/status/eth/phy/all"]["intfStatus"].contains("Ethernet2"));
  EXPECT_EQ(phy(second, "Ethernet1")["linkStatus"], 1);
  EXPECT_EQ(phy(second, "Ethernet1")["forwardingModel"], 0) << "a deleted field takes its default";
}

TEST(StateFile, aBadStepIsPlacedInTheScriptAndChangesNothing) {
  TempFile file("state.json", R"({"sys/net/status": {"hostname": "sw1"}})");
  Played state(file.path());
  Script const script = scriptOf("[{\"at\": 1, \"state\": {\"sys/net/status\": {\"hostname\": 7}}},\n"
                                 " {\"at\": 2, \"state\": {\"sys/net/status\": {\"domainName\": \"lab\"}}}]");
  // Column 53 is where the value 7 stands on the script's first line, not its key, which starts at
  // column 41.
  EXPECT_EQ(inputErrorOf([&] { state.doStep(script, 0); }),
            "s.json:1:53: \"hostname\" must be text, not 7");
  // Step 1 runs on the same database after the failure, so finding "sw1" here shows that the
  // rejected step left nothing behind.
  EXPECT_EQ(state.doStep(script, 1)["sys/net/status"],
            Json::parse(R"({"hostname": "sw1", "domainName": "lab"})"));
}

TEST(StateFile, aBadReloadKeepsTheLastGoodStateAsTheBase) {
  TempFile file("state.json", R"({"sys/net/status": {"hostname": "sw1"}})");
  Played state(file.path());
  Script const script = scriptOf(R"([{"at": 1, "state": {"sys/net/status": {"domainName": "lab"}}}])");
  doWrite(file, "{\"sys/net/status\": {\"hostname\": \"sw2\"},}");
  EXPECT_EQ(inputErrorOf([&] { state.doReload(); }),
            file.path() + ":1:40: syntax error while parsing object key - unexpected '}'; expected string literal");
  // This text is well-formed JSON, so the failure has to come after parsing, unlike the stray
  // comma above.
  doWrite(file, R"({"sys/net/status": {"hostname": "sw3", "host": 1}})");
  EXPECT_NE(inputErrorOf([&] { state.doReload(); }), "no error");
  EXPECT_EQ(state.doStep(script, 0)["sys/net/status"]["hostname"], "sw1");
  doWrite(file, R"({"sys/net/status": {"hostname": "sw4"}})");
  EXPECT_EQ(state.doReload()["sys/net/status"]["domainName"], "") << "a reload drops the steps before it";
}

}  // namespace
