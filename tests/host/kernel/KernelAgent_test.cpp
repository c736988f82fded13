// Kernel messages for bond and team devices, which the kernels here cannot make, through the
// kernel mode's pieces and the real plug-in into frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "NetlinkBuilder.h"
#include "agentbase/PluginLoader.h"
#include "host/state/StateDatabase.h"
#include "host/kernel/KernelHost.h"
#include "host/kernel/KernelTranslator.h"
#include "orba/ActivityManagerConfig.h"
#include "strand/PamBackendMemory.h"

using host::Json;

namespace {

class KernelAgentTest : public testing::Test {
 protected:
  KernelAgentTest() { Strand::pamBackendIs(&backend); }
  ~KernelAgentTest() override {
    agent = nullptr;
    Strand::pamBackendIs(nullptr);
    Orba::Entity::singletonDel(Orba::ActivityManagerConfig::fwkTypeStatic().name());
  }

  void feed(NetlinkBuilder const& b) {
    host::KernelDirty dirty;
    for (host::NetlinkMessage const& m : b.parsed().messages) model.doApply(m, dirty);
    for (Json const& patch : translator.patchesFor(dirty)) patcher.doPatch(db, patch);
  }
  void start() {
    patcher.doPatch(db, Json::parse(R"({"bridging/config": {"bridgeMacAddr": "00:1c:73:00:00:01"},
      "sys/net/status": {"hostname": "sw1", "domainName": ""},
      "hardware/entmib": {"fixedSystem": {"softwareRev": "Linux 6.1.0-18"}}})"));
    std::string const path = (std::filesystem::path(CDPD_PATH).parent_path() / "libcdpagent.so").string();
    std::string error;
    AgentBase::Plugin const plugin = AgentBase::loadPlugin(path, "Cdp::Agent::cdpAgentFactory", &error);
    ASSERT_TRUE(plugin.factory) << error;
    agent = plugin.factory("Cdp");
    agent->entityManagerIs(db.entityManager());
    agent->doInit();
    db.entityManager()->doCompleteMounts();
  }
  void advance(double seconds) {
    double const end = clock->now() + seconds;
    for (;;) {
      clock->doDispatch();
      double const next = clock->nextTime();
      if (next > end) break;
      clock->nowIs(next);
    }
    clock->nowIs(end);
  }
  /// Interfaces that sent since the last call, each once, sorted; checks each frame's source
  /// MAC and port id against the kernel's.
  std::vector<std::string> senders() {
    std::vector<std::string> out;
    for (auto const& f : backend.sent()) {
      std::string const name = f.intfId.stringValue();
      host::KernelLink const* l = model.link(name);
      EXPECT_TRUE(l) << name;
      if (!l) continue;
      EXPECT_TRUE(std::equal(l->addr.begin(), l->addr.end(), f.bytes.begin() + 6)) << name << ": source MAC";
      std::string const bytes(f.bytes.begin(), f.bytes.end());
      EXPECT_NE(bytes.find(name), std::string::npos) << name << ": port id";
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
    backend.sentClear();
    std::sort(out.begin(), out.end());
    return out;
  }

  Orba::Ptr<Orba::Clock> clock = Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::virtualTime)->clock();
  Strand::PamBackendMemory backend;
  host::StateDatabase db;
  std::set<std::string> hardware{"eth0", "eth1", "eth2"};
  host::KernelModel model{[this](std::string const& n) { return hardware.count(n) > 0; }};
  host::KernelTranslator translator{model, host::InterfaceChooser()};
  host::StatePatcher patcher;
  Orba::Ptr<AgentBase::CAgent> agent;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(KernelAgentTest, bondAndTeamMembersSendAsTheKernelChangesThem) {
  NetlinkBuilder dump;
  dump.link({.index = 5, .name = "bond0", .kind = "bond", .mac = {2, 0, 0, 0, 0, 5}});
  dump.link({.index = 2, .name = "eth0", .master = 5, .mac = {2, 0, 0, 0, 0, 2}});
  dump.link({.index = 3, .name = "eth1", .master = 5, .mac = {2, 0, 0, 0, 0, 3}});
  dump.link({.index = 6, .name = "team0", .kind = "team", .mac = {2, 0, 0, 0, 0, 6}});
  dump.link({.index = 7, .name = "tm0", .kind = "veth", .master = 6, .mac = {2, 0, 0, 0, 0, 7}});
  dump.link({.index = 8, .name = "tm1", .kind = "veth", .master = 6, .up = false, .mac = {2, 0, 0, 0, 0, 8}});
  feed(dump);
  start();
  advance(0);
  EXPECT_EQ(senders(), (Names{"eth0", "eth1", "tm0"})) << "members send, masters do not; tm1's link is down";

  NetlinkBuilder changes;
  changes.link({.index = 8, .name = "tm1", .kind = "veth", .master = 6, .mac = {2, 0, 0, 0, 0, 8}});
  changes.link({.index = 3, .name = "eth1", .mac = {2, 0, 0, 0, 0, 3}});  // leaves the bond
  changes.link({.index = 7, .name = "tm0", .kind = "veth", .mac = {2, 0, 0, 0, 0, 7}});  // leaves the team
  feed(changes);
  advance(0);
  EXPECT_EQ(senders(), (Names{"tm1"})) << "only the link that came up sends at once";
  advance(30);
  EXPECT_EQ(senders(), (Names{"eth0", "eth1", "tm1"})) << "eth1 sends on its own; tm0 is no member and no choice";

  NetlinkBuilder bondGone;
  bondGone.link({.index = 2, .name = "eth0", .mac = {2, 0, 0, 0, 0, 2}}).link({.index = 5, .name = "bond0", .kind = "bond"}, true);
  feed(bondGone);
  advance(30);
  EXPECT_EQ(senders(), (Names{"eth0", "eth1", "tm1"}));
}

TEST_F(KernelAgentTest, aDeviceMadeAgainUnderItsNameGetsItsPacketAccessReopened) {
  NetlinkBuilder dump;
  dump.link({.index = 2, .name = "eth0", .mac = {2, 0, 0, 0, 0, 2}});
  feed(dump);
  start();
  advance(0);
  EXPECT_EQ(senders(), (Names{"eth0"}));
  Orba::Ptr<Strand::PamBackendMemory::MemoryEthDevPam> const before = backend.pam(Strand::IntfId("eth0"));
  ASSERT_TRUE(before);

  NetlinkBuilder again;
  again.link({.index = 2, .name = "eth0"}, true).link({.index = 12, .name = "eth0", .mac = {2, 0, 0, 0, 0, 12}});
  feed(again);
  Orba::Ptr<Strand::PamBackendMemory::MemoryEthDevPam> const after = backend.pam(Strand::IntfId("eth0"));
  ASSERT_TRUE(after);
  EXPECT_NE(before.ptr(), after.ptr());
  advance(0);
  EXPECT_EQ(senders(), (Names{"eth0"})) << "the new device sends at once, with its own MAC";
}
