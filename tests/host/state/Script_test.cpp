/*
 * Checks how a JSON text becomes a list of timed steps, and what is said when it cannot. Most
 * cases parse a text named s.json and look at the steps or at the error message. A step keeps the
 * pointer to its state in the text as written, and the document turns that pointer into a line and
 * column, so sorting the steps does not lose their places.
 */
#include "host/state/Script.h"

#include <gtest/gtest.h>

#include "InputErrorOf.h"
#include "TempFile.h"

using host::JsonDocument;
using host::JsonPointer;
using host::Script;

namespace {

Script scriptOf(std::string const& text) {
  return Script::fromDocument(JsonDocument::fromText(text, "s.json"));
}

TEST(Script, stepsAreSortedByTimeKeepingTheWrittenOrderOfTies) {
  Script const script = scriptOf(R"([
    {"at": 5, "state": {"n": "late"}},
    {"at": 1.5, "state": {"n": "first"}},
    {"state": {"n": "tie-a"}, "at": 3},
    {"at": 3, "state": {"n": "tie-b"}},
    {"at": 0, "state": {}}
  ])");
  std::vector<std::pair<double, std::string>> got;
  // The step at 0 has an empty state, so its name falls back to the empty string.
  for (Script::Step const& s : script.steps()) got.emplace_back(s.at, s.state.value("n", ""));
  // The two steps at 3 keep their written order, tie-a before tie-b, although tie-a has its
  // members the other way round.
  std::vector<std::pair<double, std::string>> const expected = {
      {0, ""}, {1.5, "first"}, {3, "tie-a"}, {3, "tie-b"}, {5, "late"}};
  EXPECT_EQ(got, expected);
}

TEST(Script, aStepKnowsWhereItsStateWasWritten) {
  Script const script = scriptOf("[\n {\"at\": 9, \"state\": {}},\n {\"at\": 1, \"state\": {\"mac\": \"00:11\"}}\n]");
  Script::Step const& first = script.steps().front();
  EXPECT_EQ(first.statePath, JsonPointer("/1/state"));
  EXPECT_STREQ(script.document().errorAt(first.statePath / "mac", "bad MAC address").what(),
               "s.json:3:29: bad MAC address");
}

TEST(Script, anEmptyListIsNoSteps) { EXPECT_TRUE(scriptOf("[]").steps().empty()); }

TEST(Script, badScriptsArePlacedAtTheFaultyValue) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A missing member is placed at the brace of its step, a bad value at the value, and an unknown
  // member at its value rather than its name: "stat" starts in column 25, its value in 33. Columns
  // count the text as written, so a name of 5000 letters moves its value to 5029 although the
  // message shows 37 of them.
  Case const cases[] = {
      {"{\"at\": 1}", "s.json:1:1: a script is a JSON array of {\"at\": SECONDS, \"state\": {...}}"},
      {"[\n  {\"at\": 1, \"state\": {}},\n  7\n]",
       "s.json:3:3: a script step is an object {\"at\": SECONDS, \"state\": {...}}"},
      {"[{\"state\": {}}]", "s.json:1:2: script step lacks \"at\": SECONDS"},
      {"[{\"at\": 2}]", "s.json:1:2: script step lacks \"state\": {...}"},
      {"[{\"at\": -1, \"state\": {}}]",
       "s.json:1:9: \"at\" must be a non-negative number of seconds, not -1"},
      {"[{\"at\": \"1\", \"state\": {}}]",
       "s.json:1:9: \"at\" must be a non-negative number of seconds, not \"1\""},
      {"[{\"at\": true, \"state\": {}}]",
       "s.json:1:9: \"at\" must be a non-negative number of seconds, not true"},
      {"[{\"at\": 1,\n  \"state\": [1]}]", "s.json:2:12: \"state\" must be an object, not an array"},
      // However long a value or a name, the message stays short.
      {"[{\"at\": \"" + std::string(5000, 't') + "\", \"state\": {}}]",
       "s.json:1:9: \"at\" must be a non-negative number of seconds, not \"" + std::string(36, 't') + "..."},
      {"[{\"at\": 1, \"state\": {}, \"" + std::string(5000, 'k') + "\": {}}]",
       "s.json:1:5029: unknown member \"" + std::string(37, 'k') + "\"... (5000 bytes); a step has \"at\" and \"state\""},
      {"[{\"at\": 1, \"state\": {}, \"stat\": {}}]",
       "s.json:1:33: unknown member \"stat\"; a step has \"at\" and \"state\""},
      {"[{\"at\": 1, \"state\": {}, \"s\\u001b\": {}}]",
       "s.json:1:36: unknown member \"s\\u001b\"; a step has \"at\" and \"state\""},
      {"[{\"at\": 1, \"state\": {}},]",
       "s.json:1:25: syntax error while parsing value - unexpected ']'; expected '[', '{', or a "
       "literal"},
  };
  for (Case const& c : cases) EXPECT_EQ(inputErrorOf([&] { scriptOf(c.text); }), c.expected) << c.text;
}

TEST(Script, readsAFile) {
  TempFile file("script.json", R"([{"at": 2, "state": {"a": 1}}])");
  Script const script = Script::fromFile(file.path());
  ASSERT_EQ(script.steps().size(), 1U);
  EXPECT_EQ(script.steps()[0].state["a"], 1);
  // The document is named by its path, which is what an error in the file would start with.
  EXPECT_EQ(script.document().name(), file.path());
}

}  // namespace
