#include "host/json/JsonObjectMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/json/Json.h"

using host::Json;

namespace {

std::vector<std::string> keysOf(Json const& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Small objects are searched in order, large ones through the index: both sizes, as members
// are erased, put back and the holes given back.
TEST(JsonObjectMap, keepsTheOrderWrittenThroughErasuresAndRefillsAtEverySize) {
  for (int const n : {5, 40, 5000}) {
    Json object = Json::object();
    std::vector<std::string> expected;
    for (int i = 0; i < n; ++i) {
      object["k" + std::to_string(i)] = i;
      expected.push_back("k" + std::to_string(i));
    }
    // Every other member goes, then one comes back: it goes to the end.
    for (int i = 0; i < n; i += 2) EXPECT_EQ(object.erase("k" + std::to_string(i)), 1U) << n;
    std::erase_if(expected, [](std::string const& k) { return std::stoi(k.substr(1)) % 2 == 0; });
    object["k0"] = -1;
    expected.push_back("k0");
    EXPECT_EQ(keysOf(object), expected) << n;
    EXPECT_EQ(object.size(), expected.size());
    EXPECT_FALSE(object.contains("k2")) << "an erased member is not found";
    EXPECT_EQ(object.at("k1"), 1);
    EXPECT_EQ(object.at("k0"), -1);
    // Enough new members to fill the array and give the holes back.
    for (int i = n; i < 3 * n; ++i) {
      object["k" + std::to_string(i)] = i;
      expected.push_back("k" + std::to_string(i));
    }
    EXPECT_EQ(keysOf(object), expected) << n;
    for (std::string const& k : expected) ASSERT_TRUE(object.contains(k)) << k;
    EXPECT_EQ(object.size(), expected.size());
    // Backwards, as nlohmann's iterators may go.
    auto it = object.end();
    --it;
    EXPECT_EQ(it.key(), expected.back());
  }
}

// Members erased and put back in any order, some many times over (devices that come and go),
// are found exactly as a plain map finds them, through the index's moves after each erasure.
TEST(JsonObjectMap, findsWhatAPlainMapFindsThroughChurn) {
  Json object = Json::object();
  std::map<std::string, int> reference;
  std::uint32_t seed = 12345;
  auto const next = [&seed] { return (seed = seed * 1103515245U + 12345U) >> 8; };
  for (int step = 0; step < 20000; ++step) {
    std::string const key = "t" + std::to_string(step % 7 == 0 ? 3 : next() % 300);
    if (next() % 2 == 0) {
      object[key] = step;
      reference[key] = step;
    } else {
      EXPECT_EQ(object.erase(key), reference.erase(key)) << key;
    }
    if (step % 997 == 0 || step > 19900) {
      ASSERT_EQ(object.size(), reference.size()) << step;
      for (int k = 0; k < 300; ++k) {
        std::string const probe = "t" + std::to_string(k);
        auto const found = reference.find(probe);
        ASSERT_EQ(object.contains(probe), found != reference.end()) << probe << " at " << step;
        if (found != reference.end()) {
          ASSERT_EQ(object.at(probe), found->second) << probe;
        }
      }
    }
  }
}

TEST(JsonObjectMap, erasingWhileIteratingVisitsEveryOtherMemberOnce) {
  Json object = Json::object();
  for (int i = 0; i < 100; ++i) object["k" + std::to_string(i)] = i;
  int seen = 0;
  for (auto it = object.begin(); it != object.end();) {
    ++seen;
    it = it.value().get<int>() % 3 == 0 ? object.erase(it) : std::next(it);
  }
  EXPECT_EQ(seen, 100);
  EXPECT_EQ(object.size(), 66U);
  EXPECT_EQ(object.begin().key(), "k1");
  object.erase(object.begin(), object.end());
  EXPECT_TRUE(object.empty());
  EXPECT_TRUE(object.begin() == object.end());
  object["again"] = true;
  EXPECT_EQ(keysOf(object), std::vector<std::string>{"again"});
}

TEST(JsonObjectMap, copiesAndComparesInOrderWithoutHoles) {
  Json a = Json::parse(R"({"x": 1, "y": 2, "z": 3})");
  a.erase("y");
  Json const b = a;
  EXPECT_EQ(keysOf(b), (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, Json::parse(R"({"x": 1, "z": 3})"));
  EXPECT_NE(b, Json::parse(R"({"z": 3, "x": 1})")) << "order counts, as in ordered_json";
  EXPECT_EQ(b.dump(), R"({"x":1,"z":3})");
}

}  // namespace
