/*
 * Holds the schema of the state against the checker that enforces it, so that neither can change
 * alone. Code names go through the checker and back, entries built from the schema are compared
 * with checked ones, and the schema's parts are matched with the mounted paths. The tests share
 * one helper that runs a single interface entry through the checker.
 */
#include "host/schema/StateSchema.h"

#include <gtest/gtest.h>

#include "config/StatePaths.h"
#include "host/state/CanonicalState.h"

using host::Json;
using host::JsonPointer;
namespace schema = host::schema;

namespace {

// There is no document here to give a line and column, so a complaint is placed by its JSON
// pointer.
host::ErrorPlacer const placer = [](JsonPointer const& at, std::string_view what) {
  return host::InputError(at.to_string() + ": " + std::string(what));
};

/// The checker's canonical form of one interface's entry.
Json checkedEntry(char const* path, Json const& v) {
  return host::StateChecker(placer).entry(path, schema::intfStatus, JsonPointer("/x"), "Ethernet1", v);
}

// What the checker takes by name, the status report shows by the same name.
TEST(StateSchema, everyCodeNameIsCheckedAsItsCodeAndShownByItsName) {
  struct Table {
    std::span<schema::CodeName const> names;
    char const* field;
  };
  for (Table const& t :
       {Table{schema::linkStatusNames, "linkStatus"}, Table{schema::forwardingModelNames, "forwardingModel"}}) {
    for (schema::CodeName const& c : t.names) {
      Json const entry = checkedEntry(StatePaths::ethPhyIntfStatus.path, {{t.field, std::string(c.name)}});
      EXPECT_EQ(entry[t.field], c.code) << c.name;
      EXPECT_EQ(schema::codeName(t.names, entry[t.field].get<S64>()), c.name);
    }
    // A code without a name is shown as its decimal number.
    EXPECT_EQ(schema::codeName(t.names, 77), "77");
  }
}

// A producer that builds entries from the schema writes what the checker would make of them.
TEST(StateSchema, builtEntriesAreCanonicalAndTakeTheCheckersDefaults) {
  for (char const* path : {StatePaths::allIntfStatus.path, StatePaths::ethPhyIntfStatus.path,
                           StatePaths::ethLagIntfStatus.path}) {
    schema::Shape const& shape = schema::entryOf(path, schema::intfStatus);
    EXPECT_EQ(schema::entry(shape), checkedEntry(path, Json::object())) << path;
  }
  // The values are positional and follow the order of the shape's fields: address, link status,
  // forwarding model.
  Json const phy = schema::entry(schema::entryOf(StatePaths::ethPhyIntfStatus.path, schema::intfStatus),
                                 "02:00:00:00:00:0a", Interface::linkUp, Interface::forwardingModelBridged);
  // Checking a finished entry again must change nothing.
  EXPECT_EQ(phy, checkedEntry(StatePaths::ethPhyIntfStatus.path, phy));
  // Comparing the text fixes the order of the fields as well as their values.
  EXPECT_EQ(phy.dump(), R"({"addr":"02:00:00:00:00:0a","linkStatus":2,"forwardingModel":4})");
}

TEST(StateSchema, holdsEveryMountedPathInTheOrderChangesAreApplied) {
  for (StatePaths::StatePath const* p : StatePaths::all) EXPECT_NE(schema::partOf(p->path), nullptr) << p->path;
  std::vector<std::string> order;
  Json const empty = host::emptyCanonicalState();
  for (auto const& [path, value] : empty.items()) order.push_back(path);
  std::vector<std::string> parts;
  for (schema::Part const& p : schema::parts()) parts.push_back(p.path);
  EXPECT_EQ(order, parts);
  // Interface names are keys under lagNames, while hostname is a plain field.
  EXPECT_TRUE(schema::part(StatePaths::cdpConfig.path).isKeyed(schema::lagNames));
  EXPECT_FALSE(schema::part(StatePaths::netStatus.path).isKeyed("hostname"));
}

}  // namespace
