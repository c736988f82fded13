/*
 * Runs a table of target, patch and expected JSON texts through mergePatched and compares the
 * parsed results. Comparing Json objects takes member order into account, so a row also fixes
 * where a new member lands: adding b to an object that holds a must give a, then b.
 */
#include "host/json/JsonPatch.h"

#include <gtest/gtest.h>

using host::Json;
using host::mergePatched;

namespace {

TEST(MergePatch, followsRfc7386) {
  struct Case {
    char const* target;
    char const* patch;
    char const* expected;
  };
  // The examples of RFC 7386, appendix A, plus a nested one.
  Case const cases[] = {
      {R"({"a":"b"})", R"({"a":"c"})", R"({"a":"c"})"},
      {R"({"a":"b"})", R"({"b":"c"})", R"({"a":"b","b":"c"})"},
      {R"({"a":"b"})", R"({"a":null})", R"({})"},
      {R"({"a":"b","b":"c"})", R"({"a":null})", R"({"b":"c"})"},
      {R"({"a":["b"]})", R"({"a":"c"})", R"({"a":"c"})"},
      {R"({"a":"c"})", R"({"a":["b"]})", R"({"a":["b"]})"},
      {R"({"a":{"b":"c"}})", R"({"a":{"b":"d","c":null}})", R"({"a":{"b":"d"}})"},
      {R"({"a":[{"b":"c"}]})", R"({"a":[1]})", R"({"a":[1]})"},
      {R"(["a","b"])", R"(["c","d"])", R"(["c","d"])"},
      {R"({"a":"b"})", R"(["c"])", R"(["c"])"},
      {R"({"a":"foo"})", "null", "null"},
      {R"({"a":"foo"})", R"("bar")", R"("bar")"},
      {R"({"e":null})", R"({"a":1})", R"({"e":null,"a":1})"},
      {R"([1,2])", R"({"a":"b","c":null})", R"({"a":"b"})"},
      {R"({})", R"({"a":{"bb":{"ccc":null}}})", R"({"a":{"bb":{}}})"},
      {R"({"i":{"e1":{"up":true,"n":"x"}}})", R"({"i":{"e1":{"up":null},"e2":{"up":false}}})",
       R"({"i":{"e1":{"n":"x"},"e2":{"up":false}}})"},
  };
  // In the last row null deletes up from e1 but leaves its n, and e2, new to the target, keeps its
  // false value.
  for (Case const& c : cases) {
    EXPECT_EQ(mergePatched(Json::parse(c.target), Json::parse(c.patch)), Json::parse(c.expected))
        << c.target << " + " << c.patch;
  }
}

}  // namespace
