// What the start-up's shortcuts must not change: which links are asked whether they are
// hardware, and the patches of a start and of the flaps after it.
#include <gtest/gtest.h>

#include <vector>

#include "NetlinkBuilder.h"
#include "host/kernel/KernelTranslator.h"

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
  EXPECT_EQ(translator.patchesFor(flap),
            std::vector<Json>{Json::parse(R"({"interface/status/eth/phy/all": {"intfStatus": {"t7": {"linkStatus": 1}}}})")});
}
