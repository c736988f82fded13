// What the start-up's shortcuts must not change: which links are asked whether they are
// hardware, and the patches of a start and of the flaps after it.
#include <gtest/gtest.h>

#include <vector>

#include "NetlinkBuilder.h"
#include "host/json/InputError.h"
#include "host/kernel/KernelHost.h"
#include "host/kernel/KernelTranslator.h"
#include "host/state/StateDatabase.h"

using host::Json;

TEST(KernelStart, onlyLinksWithoutAKindAreAskedWhetherTheyAreHardware) {
  std::vector<std::string> asked;
  host::KernelModel model([&](std::string const& name) {
    asked.push_back(name);
    return true;  // even so, a veth or bridge never counts as hardware
  });
  host::KernelTranslator translator(model, host::InterfaceChooser());
  NetlinkBuilder b;
  b.link({.index = 2, .name = "eth0"}).link({.index = 3, .name = "v0", .kind = "veth"});
  b.link({.index = 4, .name = "br0", .kind = "bridge"}).link({.index = 5, .name = "bond0", .kind = "bond"});
  host::KernelDirty dirty;
  for (auto const& m : b.parsed().messages) model.doApply(m, dirty);
  EXPECT_EQ(asked, std::vector<std::string>{"eth0"});
  auto const patches = translator.patchesFor(dirty);
  ASSERT_EQ(patches.size(), 1U);
  EXPECT_EQ(patches[0]["l2discovery/cdp/config"]["intfNames"], Json::parse(R"({"eth0": true})"));
  EXPECT_EQ(patches[0]["l2discovery/cdp/config"]["lagNames"], Json::parse(R"({"bond0": true})"));
}

// A start of many ports names each port once in every keyed map, in name order, and a flap
// after it changes one field of one entry.
TEST(KernelStart, aLargeStartThenAFlapOfOne) {
  host::KernelModel model([](std::string const&) { return false; });
  host::KernelTranslator translator(model, host::InterfaceChooser("t*"));
  host::KernelDirty dirty;
  for (int i = 0; i < 300; i += 100) {
    NetlinkBuilder b;
    for (int k = i; k < i + 100; ++k) b.link({.index = k + 2, .name = "t" + std::to_string(k), .kind = "veth"});
    for (auto const& m : b.parsed().messages) model.doApply(m, dirty);
  }
  auto const start = translator.patchesFor(dirty);
  ASSERT_EQ(start.size(), 1U);
  for (char const* path : {"interface/status/eth/phy/all", "interface/status/all", "interface/status/local"}) {
    Json const& map = start[0][path]["intfStatus"];
    ASSERT_EQ(map.size(), 300U) << path;
    std::string before;
    for (auto const& [name, entry] : map.items()) {
      EXPECT_LT(before, name) << path;
      before = name;
    }
  }
  EXPECT_EQ(start[0]["interface/status/eth/phy/all"]["intfStatus"]["t7"],
            Json::parse(R"({"addr": "02:00:00:00:00:00", "linkStatus": 2, "forwardingModel": 4})"));
  EXPECT_EQ(start[0]["l2discovery/cdp/config"]["intfNames"].size(), 300U);

  NetlinkBuilder down;
  down.link({.index = 9, .name = "t7", .kind = "veth", .up = false});
  host::KernelDirty flap;
  for (auto const& m : down.parsed().messages) model.doApply(m, flap);
  std::vector<Json> patches = translator.patchesFor(flap);
  ASSERT_EQ(patches.size(), 1U);
  EXPECT_EQ(patches[0], Json::parse(R"({"interface/status/eth/phy/all": {"intfStatus": {"t7":
      {"addr": "02:00:00:00:00:00", "linkStatus": 1, "forwardingModel": 4}}}})"));
  host::StateDatabase db;
  host::StatePatcher patcher;
  for (Json const& p : start) patcher.doPatchWhole(db, Json(p));
  std::vector<host::JsonChange> changes = db.doPatch(patches[0], [](host::JsonPointer const& at, std::string_view what) {
    return host::InputError(at.to_string() + ": " + std::string(what));
  });
  ASSERT_EQ(changes.size(), 1U) << "one field of one entry";
  EXPECT_EQ(changes[0].path.to_string(), "/interface~1status~1eth~1phy~1all/intfStatus/t7/linkStatus");
}

// The translator's entries go into the state database unchecked: they must be what a check
// would make of them. Every step of a start with a bond, a team, members, ports and an
// address, and the changes after it, leaves the same state either way.
TEST(KernelStart, theTranslatorsEntriesAreWhatACheckWouldMakeOfThem) {
  host::KernelModel model([](std::string const& name) { return name.starts_with("eth"); });
  host::KernelTranslator translator(model, host::InterfaceChooser());
  host::StateDatabase checked;
  host::StateDatabase taken;
  host::StatePatcher patcher;
  auto const step = [&](NetlinkBuilder& b) {
    host::KernelDirty dirty;
    for (auto const& m : b.parsed().messages) model.doApply(m, dirty);
    for (Json& p : translator.patchesFor(dirty)) {
      patcher.doPatch(checked, p);
      patcher.doPatchWhole(taken, std::move(p));
    }
    EXPECT_TRUE(host::sameJson(checked.state(), taken.state())) << checked.state().dump() << "\n" << taken.state().dump();
  };
  NetlinkBuilder start;
  start.link({.index = 5, .name = "bond0", .kind = "bond"}).link({.index = 6, .name = "team0", .kind = "team"});
  start.link({.index = 2, .name = "eth0", .master = 5, .perm = host::MacBytes{0, 1, 2, 3, 4, 5}});
  start.link({.index = 3, .name = "eth1", .master = 6}).link({.index = 4, .name = "eth2", .mac = {2, 0, 0, 0, 0, 4}});
  start.addr(4, "10.0.0.1").route(4);
  step(start);
  NetlinkBuilder changes;
  changes.link({.index = 4, .name = "eth2", .up = false, .mac = {2, 0, 0, 0, 0, 9}});
  changes.link({.index = 3, .name = "eth1"}).link({.index = 6, .name = "team0", .kind = "team"}, true);
  step(changes);
  EXPECT_EQ(taken.state()["interface/status/eth/phy/all"]["intfStatus"]["eth2"]["linkStatus"], 1);
}
