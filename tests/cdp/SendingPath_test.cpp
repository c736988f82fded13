// The whole path through the agent on the in-memory platform and a virtual clock: from
// configuration and status to frames on the wire, and back.
#include <gtest/gtest.h>

#include "harness/AgentHarness.h"
#include "tx/CdpPamSm.h"

namespace {

using Harness::AgentHarness;
using Times = std::vector<double>;

// Sets the identity before each test and leaves interfaces, enabling and start() to it, since the
// tests differ in that order.
class SendingPath : public ::testing::Test {
 protected:
  void SetUp() override { h.identity(); }
  AgentHarness h;
};

TEST_F(SendingPath, EnablingAnEthernetInterfaceSendsAtOnceAndEveryThirtySecondsUntilDisabled) {
  h.addPhy("Ethernet1", true, 4);
  h.addPhy("Ethernet2", true, 3);
  h.start();
  // Moves the clock off zero, so that a first frame at 10 shows that the period counts from
  // enabling, not from the start.
  h.advance(10);
  h.enable("Ethernet1");
  h.enable("Ethernet2");
  EXPECT_EQ(h.transmitters(), std::vector<std::string>{"Ethernet1"});
  EXPECT_FALSE(h.desired("Ethernet2")) << "forwarding model 3 asks for nothing";
  h.advance(65);
  EXPECT_EQ(h.frameTimes("Ethernet1"), (Times{10, 40, 70}));
  EXPECT_EQ(h.framesOn("Ethernet2"), 0u);

  h.disable("Ethernet1");
  EXPECT_FALSE(h.desired("Ethernet1"));
  EXPECT_TRUE(h.transmitters().empty());
  // Runs from 75 to 175, past 100, 130 and 160, when frames would have been due had the timer
  // survived the disabling.
  h.advance(100);
  EXPECT_EQ(h.framesOn("Ethernet1"), 3u);

  h.enable("Ethernet1");
  // Runs what is due now without moving the clock.
  h.advance(0);
  EXPECT_EQ(h.framesOn("Ethernet1"), 4u) << "enabled again, it sends at once";
  EXPECT_EQ(h.traces.checks(), 0u);
}

TEST_F(SendingPath, ForwardingModelAndStatusDecideWhetherAnEnabledInterfaceSends) {
  // Enabled before the start and before a status exists; the first frame waits for the status, at
  // 5.
  h.enable("Ethernet1");
  h.start();
  h.advance(5);
  EXPECT_TRUE(h.transmitters().empty()) << "no status yet";
  h.addPhy("Ethernet1", true, 5);
  h.advance(10);
  h.forwardingModel("Ethernet1", 2);
  EXPECT_TRUE(h.transmitters().empty());
  h.advance(60);
  h.forwardingModel("Ethernet1", 4);
  h.advance(10);
  // Replaced at 85: the new transmitter sends at once and next at 115, while the old one's frame
  // due at 105 must not appear.
  h.addPhy("Ethernet1", true, 4);  // the status entity replaced: a new transmitter on it
  h.advance(30);
  EXPECT_EQ(h.frameTimes("Ethernet1"), (Times{5, 75, 85, 115}));
  EXPECT_EQ(h.transmitters(), std::vector<std::string>{"Ethernet1"});
  EXPECT_EQ(h.sm()->cdpPamSm(h.id("Ethernet1"))->ethPhyIntfStatus(), h.phy("Ethernet1"));
}

TEST_F(SendingPath, APortChannelSendsOnEachMemberAndNeverOnItself) {
  h.addPhy("Ethernet2", true, 2);
  h.addPhy("Ethernet3", true, 2);
  h.addPhy("Ethernet4", true, 2);
  // The members' own model is 2, which alone sends nothing, so their frames are due to the port
  // channel's 4.
  auto lag = h.addLag("Port-Channel1", 4, {"Ethernet2", "Ethernet3"});
  h.enableLag("Port-Channel1");
  h.start();
  h.advance(30);
  EXPECT_EQ(h.frameTimes("Ethernet2"), (Times{0, 30}));
  EXPECT_EQ(h.frameTimes("Ethernet3"), (Times{0, 30}));
  EXPECT_EQ(h.framesOn("Port-Channel1"), 0u);
  EXPECT_FALSE(h.desired("Port-Channel1"));

  // At 35, between two periods, so Ethernet4's 35 and 65 show a schedule of its own beside
  // Ethernet2's 60.
  h.advance(5);
  lag->memberDel(h.id("Ethernet3"));
  lag->memberIs(h.id("Ethernet4"), h.phy("Ethernet4"));
  h.advance(30);
  EXPECT_EQ(h.frameTimes("Ethernet3"), (Times{0, 30})) << "left, it stops";
  EXPECT_EQ(h.frameTimes("Ethernet4"), (Times{35, 65})) << "joined, it starts at once";
  EXPECT_EQ(h.frameTimes("Ethernet2"), (Times{0, 30, 60}));

  lag->forwardingModelIs(3);
  h.advance(60);
  // Three from Ethernet2 and two from Ethernet4, all sent before the model changed at 65.
  EXPECT_EQ(h.framesOn("Ethernet2") + h.framesOn("Ethernet4"), 5u);
  EXPECT_TRUE(h.transmitters().empty());
  EXPECT_EQ(h.framesOn("Port-Channel1"), 0u);
}

TEST(SendingPathBack, AMemberThatStandsOnItsOwnKeepsSendingWhenThePortChannelGoes) {
  struct Row {
    char const* how;
    // Takes the harness as an argument because each row builds a fresh one, with its clock at
    // zero.
    void (*go)(AgentHarness&);
  };
  for (Row const r : {Row{"disabled", [](AgentHarness& h) { h.disableLag("Port-Channel1"); }},
                      Row{"status removed", [](AgentHarness& h) { h.lagDir->intfStatusDel(h.id("Port-Channel1")); }}}) {
    SCOPED_TRACE(r.how);
    AgentHarness h;
    h.identity();
    h.addPhy("Ethernet2", true, 4);
    h.addPhy("Ethernet3", true, 4);
    // Only Ethernet2 is enabled itself; Ethernet3 has the same model but sends through the port
    // channel alone.
    h.enable("Ethernet2");
    h.addLag("Port-Channel1", 4, {"Ethernet2", "Ethernet3"});
    h.enableLag("Port-Channel1");
    h.start();
    h.advance(40);
    r.go(h);
    h.advance(50);
    // The port channel goes at 40; a transmitter torn down and made again would send at 40 and 70
    // instead of 60 and 90.
    EXPECT_EQ(h.frameTimes("Ethernet2"), (Times{0, 30, 60, 90})) << "uninterrupted";
    EXPECT_EQ(h.frameTimes("Ethernet3"), (Times{0, 30}));
    EXPECT_EQ(h.transmitters(), std::vector<std::string>{"Ethernet2"});
  }
}

TEST_F(SendingPath, AMemberWhoseOwnModelDropsOnJoiningKeepsSendingForThePortChannel) {
  h.addPhy("Ethernet2", true, 4);
  h.enable("Ethernet2");
  auto lag = h.addLag("Port-Channel1", 4, {});
  h.enableLag("Port-Channel1");
  h.start();
  h.advance(10);
  lag->memberIs(h.id("Ethernet2"), h.phy("Ethernet2"));
  // At 10 the interface's own reason to send ends, but the membership already holds, so the next
  // frame stays due at 30.
  h.forwardingModel("Ethernet2", 2);  // a member's own model, after the membership
  h.advance(30);
  EXPECT_EQ(h.frameTimes("Ethernet2"), (Times{0, 30}));
  lag->memberDel(h.id("Ethernet2"));
  h.advance(60);
  EXPECT_EQ(h.framesOn("Ethernet2"), 2u) << "neither asks any more";
}

}  // namespace
