// Kernel messages for bond and team devices, which the kernels here cannot make, through the
// kernel mode's pieces and the real plug-in into frames.
#include <gtest/gtest.h>

#include <set>

#include "AgentRun.h"
#include "NetlinkBuilder.h"
#include "host/kernel/KernelHost.h"
#include "host/kernel/KernelTranslator.h"

using host::Json;

namespace {

class KernelAgentTest : public testing::Test {
 protected:
  ~KernelAgentTest() override { run.agent = nullptr; }  // before the database it reads

  void feed(NetlinkBuilder const& b) {
    host::KernelDirty dirty;
    for (host::NetlinkMessage const& m : b.parsed().messages) model.doApply(m, dirty);
    for (Json const& patch : translator.patchesFor(dirty)) patcher.doPatch(db, patch);
  }
  void start() {
    patcher.doPatch(db, Json::parse(R"({"bridging/config": {"bridgeMacAddr": "00:1c:73:00:00:01"},
      "sys/net/status": {"hostname": "sw1", "domainName": ""},
      "hardware/entmib": {"fixedSystem": {"softwareRev": "Linux 6.1.0-18"}}})"));
    run.start(db);
  }
  void advance(double seconds) { run.advance(seconds); }
  /// Interfaces that sent since the last call, each once, sorted; checks each frame's source
  /// MAC (a member's permanent one where it has one) and port id against the kernel's.
  std::vector<std::string> senders() {
    std::vector<AgentRun::Frame> const frames = run.frames();
    for (AgentRun::Frame const& f : frames) {
      host::KernelLink const* l = model.link(f.intf);
      EXPECT_TRUE(l) << f.intf;
      if (!l) continue;
      host::KernelLink const* master = model.link(l->master);
      host::MacBytes const mac = master && master->isLag() ? l->permAddr.value_or(l->addr) : l->addr;
      EXPECT_EQ(f.source(), std::string(mac.begin(), mac.end())) << f.intf << ": source MAC";
      EXPECT_TRUE(f.holds(f.intf)) << f.intf << ": port id";
    }
    return AgentRun::sendersOf(frames);
  }

  AgentRun run;
  host::StateDatabase db;
  std::set<std::string> hardware{"eth0", "eth1", "eth2"};
  host::KernelModel model{[this](std::string const& n) { return hardware.count(n) > 0; }};
  host::KernelTranslator translator{model, host::InterfaceChooser()};
  host::StatePatcher patcher;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(KernelAgentTest, bondAndTeamMembersSendAsTheKernelChangesThem) {
  NetlinkBuilder dump;
  dump.link({.index = 5, .name = "bond0", .kind = "bond", .mac = {2, 0, 0, 0, 0, 5}});
  // The bond gives its members its own MAC; eth0's kernel tells the burned-in one, eth1's only
  // its bond's slave data (kernels before 5.6); tm0 and tm1 have none and keep theirs.
  dump.link({.index = 2, .name = "eth0", .master = 5, .mac = {2, 0, 0, 0, 0, 5}, .perm = {{0, 0x1b, 0x21, 0, 0, 2}}});
  dump.link({.index = 3, .name = "eth1", .master = 5, .mac = {2, 0, 0, 0, 0, 5}, .bondPerm = {{0, 0x1b, 0x21, 0, 0, 3}}});
  dump.link({.index = 6, .name = "team0", .kind = "team", .mac = {2, 0, 0, 0, 0, 6}});
  dump.link({.index = 7, .name = "tm0", .kind = "veth", .master = 6, .mac = {2, 0, 0, 0, 0, 7}});
  dump.link({.index = 8, .name = "tm1", .kind = "veth", .master = 6, .up = false, .mac = {2, 0, 0, 0, 0, 8}});
  feed(dump);
  start();
  advance(0);
  EXPECT_EQ(senders(), (Names{"eth0", "eth1", "tm0"})) << "members send, from their permanent MACs; masters do not; tm1's link is down";
  EXPECT_EQ(db.state()["interface/status/eth/phy/all"]["intfStatus"]["eth1"]["addr"], "00:1b:21:00:00:03")
      << "the status shows the MAC the frames carry";

  NetlinkBuilder changes;
  changes.link({.index = 8, .name = "tm1", .kind = "veth", .master = 6, .mac = {2, 0, 0, 0, 0, 8}});
  changes.link({.index = 3, .name = "eth1", .mac = {2, 0, 0, 0, 0, 3}});  // leaves the bond: its own MAC again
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
  Orba::Ptr<Strand::PamBackendMemory::MemoryEthDevPam> const before = run.backend.pam(Strand::IntfId("eth0"));
  ASSERT_TRUE(before);

  NetlinkBuilder again;
  again.link({.index = 2, .name = "eth0"}, true).link({.index = 12, .name = "eth0", .mac = {2, 0, 0, 0, 0, 12}});
  feed(again);
  Orba::Ptr<Strand::PamBackendMemory::MemoryEthDevPam> const after = run.backend.pam(Strand::IntfId("eth0"));
  ASSERT_TRUE(after);
  EXPECT_NE(before.ptr(), after.ptr());
  advance(0);
  EXPECT_EQ(senders(), (Names{"eth0"})) << "the new device sends at once, with its own MAC";
}
