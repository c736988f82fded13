#include "host/json/JsonPatch.h"

#include <gtest/gtest.h>

using host::Json;
using host::JsonChange;
using host::JsonPointer;
using host::jsonDiff;
using host::mergePatched;
using Kind = JsonChange::Kind;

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
  for (Case const& c : cases) {
    EXPECT_EQ(mergePatched(Json::parse(c.target), Json::parse(c.patch)), Json::parse(c.expected))
        << c.target << " + " << c.patch;
  }
}

std::vector<JsonChange> diff(char const* before, char const* after) {
  return jsonDiff(Json::parse(before), Json::parse(after));
}

JsonChange change(char const* pointer, Kind kind) { return {JsonPointer(pointer), kind}; }

TEST(JsonDiff, listsEachChangedMemberOnceInDocumentOrder) {
  auto const changes = diff(
      R"({"keep": 1, "gone": {"deep": 1}, "i": {"e1": {"up": true, "n": "x"}, "e3": 1}, "z": 0})",
      R"({"z": 0, "i": {"e2": {"up": false}, "e1": {"n": "y", "up": true, "mtu": 1500}},
          "keep": 1, "new": [1]})");
  std::vector<JsonChange> const expected = {
      change("/i/e2", Kind::added),     change("/i/e1/n", Kind::changed),
      change("/i/e1/mtu", Kind::added), change("/i/e3", Kind::removed),
      change("/new", Kind::added),      change("/gone", Kind::removed),
  };
  EXPECT_EQ(changes, expected);
}

TEST(JsonDiff, anythingButAnObjectIsOneLeaf) {
  struct Case {
    char const* before;
    char const* after;
    std::vector<JsonChange> expected;
  };
  Case const cases[] = {
      {R"({"a": [1, 2]})", R"({"a": [1, 3]})", {change("/a", Kind::changed)}},
      {R"({"a": {"b": 1}})", R"({"a": 1})", {change("/a", Kind::changed)}},
      {R"({"a": null})", R"({"a": {}})", {change("/a", Kind::changed)}},
      {R"({"a": 1})", R"({"a": "1"})", {change("/a", Kind::changed)}},
      {R"({"a": 1})", R"({"a": 1.0})", {}},
      {"1", "2", {change("", Kind::changed)}},
      {"[]", "{}", {change("", Kind::changed)}},
      {R"({"a/b": {"c~d": 1}})", R"({"a/b": {"c~d": 2}})", {change("/a~1b/c~0d", Kind::changed)}},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(diff(c.before, c.after), c.expected) << c.before << " -> " << c.after;
  }
}

TEST(JsonDiff, memberOrderIsNoChange) {
  EXPECT_EQ(diff(R"({"a": 1, "b": {"x": 1, "y": 2}})", R"({"b": {"y": 2, "x": 1}, "a": 1})"),
            std::vector<JsonChange>{});
  EXPECT_EQ(diff(R"({"l": [{"x": 1, "y": 2}]})", R"({"l": [{"y": 2, "x": 1}]})"),
            std::vector<JsonChange>{});
}

TEST(JsonDiff, diffOfAMergedPatchIsWhatThePatchTouched) {
  Json const before = Json::parse(R"({"i": {"e1": {"up": true, "n": "x"}, "e2": {"up": true}}})");
  Json const patch =
      Json::parse(R"({"i": {"e1": {"up": null, "n": "x"}, "e2": {"up": false}, "e3": {}}})");
  std::vector<JsonChange> const expected = {change("/i/e1/up", Kind::removed),
                                            change("/i/e2/up", Kind::changed),
                                            change("/i/e3", Kind::added)};
  EXPECT_EQ(jsonDiff(before, mergePatched(before, patch)), expected);
}

}  // namespace
