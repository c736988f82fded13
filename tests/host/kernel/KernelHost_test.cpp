// The kernel host on a played netlink source, through the real plug-in into frames: overruns,
// re-reads that fail, hostile names, bridges and the management address.
#include "host/kernel/KernelHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <cstring>
#include <functional>
#include <sstream>

#include "AgentRun.h"
#include "FakeNetlink.h"
#include "NetlinkBuilder.h"

using host::Json;
using Names = std::vector<std::string>;

namespace {

// Joins a real KernelHost, the real plug-in and a state database to a FakeNetlink: kernel messages
// go in at one end, frames and printed lines come out at the other. A test moves virtual time with
// run.advance and lets the host take what is queued with turn().
class KernelHostTest : public testing::Test {
 protected:
  // The agent goes first because it reads db. Left to the members' own destruction, run, declared
  // first, would be destroyed last and its agent would outlive the database.
  ~KernelHostTest() override {
    run.agent = nullptr;
    host.reset();
  }

  // Works once per test, since it gives owned away. The dump is set before the host is built
  // because the constructor reads the kernel, and the plug-in is mounted after that, when the
  // database holds the identity.
  void start(NetlinkBuilder const& dump, host::KernelOptions const& options = {.interfaces = "*"}) {
    fake->dumpIs(dump.data(), dump.size());
    host.emplace(loop, db, options, out, std::move(owned));
    run.start(db);
    host->doFollow();
    run.advance(0);
    turn();  // the start lines follow the first frames, at the end of the loop's first turn
  }
  /// One read of change messages, taken in one turn of the loop.
  void events(NetlinkBuilder const& b) {
    fake->doQueue(b.data(), b.size());
    turn();
  }
  void turn() { loop.run(run.clock->now()); }
  std::string said() {
    std::string const s = out.str();
    out.str("");
    return s;
  }
  Names senders() { return AgentRun::sendersOf(run.frames()); }
  Json const& phy(std::string const& name) { return db.state()["interface/status/eth/phy/all"]["intfStatus"][name]; }
  // Checks each level before stepping into it, so it can be asked before the kernel has been read,
  // when the table itself may not exist. phy() goes straight to the entry and is for names known
  // to be there.
  bool published(std::string const& name) {
    Json const& state = db.state();
    auto const phys = state.find("interface/status/eth/phy/all");
    return phys != state.end() && phys->contains("intfStatus") && (*phys)["intfStatus"].contains(name);
  }

  AgentRun run;  // first: the virtual clock the loop runs on
  Orba::EventLoop loop;
  host::StateDatabase db;
  std::unique_ptr<FakeNetlink> owned = std::make_unique<FakeNetlink>();
  // Taken before owned is moved into the host, so that a test can go on queueing messages; it is
  // valid as long as the host keeps the source.
  FakeNetlink* const fake = owned.get();
  std::ostringstream out;
  std::optional<host::KernelHost> host;
};

std::string ipBytes(unsigned char a, unsigned char b, unsigned char c, unsigned char d) { return {char(a), char(b), char(c), char(d)}; }

}  // namespace

// The reads are taken in order: eth0's loss of carrier is applied, the overrun is met, and what
// lies behind it is thrown away before the second dump. That dump has eth0 up again, so eth0 gets
// two lines, while eth1, whose down message was dropped, gets none.
TEST_F(KernelHostTest, anOverrunDropsWhatIsQueuedAndReadsTheKernelAfresh) {
  NetlinkBuilder dump;
  dump.link({.index = 2, .name = "eth0"}).link({.index = 3, .name = "eth1"});
  start(dump);
  EXPECT_EQ(senders(), (Names{"eth0", "eth1"}));
  said();

  NetlinkBuilder down0;
  NetlinkBuilder down1;
  down0.link({.index = 2, .name = "eth0", .up = false});
  down1.link({.index = 3, .name = "eth1", .up = false});
  NetlinkBuilder now;
  now.link({.index = 2, .name = "eth0"}).link({.index = 3, .name = "eth1"}).link({.index = 4, .name = "eth2"});
  // Set before the turn, since the overrun makes the host dump within it.
  fake->dumpIs(now.data(), now.size());
  fake->doQueue(down0.data(), down0.size());
  fake->doQueueOverrun();
  fake->doQueue(down1.data(), down1.size());  // older than the loss: dropped
  turn();
  EXPECT_EQ(said(),
            "cdpd: eth0: not sending: no carrier\n"
            "cdpd: kernel messages were lost (netlink buffer overrun); reading the kernel afresh\n"
            "cdpd: eth0: sending\ncdpd: eth2: sending\n");
  EXPECT_EQ(fake->dumps, 2);
  EXPECT_EQ(fake->queued(), 0U);
  EXPECT_EQ(phy("eth1")["linkStatus"], 2) << "the stale message was not applied";
  run.advance(0);
  EXPECT_EQ(senders(), (Names{"eth0", "eth2"})) << "eth0 up again and eth2 new send at once";
}

struct ReadFailure {
  int err;
  char const* what;
};

class KernelHostReReadTest : public KernelHostTest, public testing::WithParamInterface<ReadFailure> {};

// Device churn, and no descriptor left for the dump's socket (KernelNetlink_test shows the real
// open failing so).
INSTANTIATE_TEST_SUITE_P(Failures, KernelHostReReadTest,
                         testing::Values(ReadFailure{EAGAIN, "netlink dump kept being interrupted"}, ReadFailure{EMFILE, "netlink socket"}),
                         [](testing::TestParamInfo<ReadFailure> const& info) {
                           return std::string(info.param.err == EMFILE ? "noDescriptorLeft" : "deviceChurn");
                         });

// The wait doubles after each failure: the tries at 0, 1 and 3 s use up the three failures, and
// the one at 7 s succeeds. The first failure and the recovery are reported, the failures between
// them are not.
TEST_P(KernelHostReReadTest, aReReadThatCannotRunKeepsTheLastStateAndIsTriedAgainLater) {
  ReadFailure const c = GetParam();
  NetlinkBuilder dump;
  dump.link({.index = 2, .name = "eth0"});
  start(dump);
  said();
  senders();

  NetlinkBuilder now;
  now.link({.index = 2, .name = "eth0"}).link({.index = 3, .name = "eth1"});
  fake->dumpIs(now.data(), now.size());
  fake->dumpFailureIs(c.err, c.what, 3);
  host->doResync();  // SIGHUP
  EXPECT_EQ(said(), "cdpd: warning: cannot read the kernel afresh (" + std::string(c.what) + ": " + std::strerror(c.err) +
                        "); the last state stays, trying again in 1 s\n");
  EXPECT_TRUE(host->resyncPending());
  EXPECT_TRUE(phy("eth0").is_object()) << "the last state stays";
  run.advance(6.5);  // the tries at 1 and 3 s fail, silently
  EXPECT_EQ(fake->dumps, 4);
  EXPECT_EQ(said(), "");
  run.advance(1);  // at 7 s it works
  EXPECT_EQ(said(), "cdpd: read the kernel afresh after 3 failures\ncdpd: eth1: sending\n");
  EXPECT_FALSE(host->resyncPending());
  run.advance(0);
  EXPECT_EQ(senders(), (Names{"eth1"}));

  // With one failure set, the first call arms a retry for 1 s later, and the second reads at once
  // and succeeds, which must cancel that retry. Had it stayed armed, the dump count would rise
  // during the 120 s.
  fake->dumpFailureIs(c.err, c.what, 1);
  host->doResync();
  host->doResync();  // a SIGHUP while a try waits tries at once
  EXPECT_FALSE(host->resyncPending());
  int const dumps = fake->dumps;
  run.advance(120);
  EXPECT_EQ(fake->dumps, dumps) << "no timer is left behind";
  EXPECT_EQ(senders(), (Names{"eth0", "eth1"}));
}

// An interrupted first dump does not make the constructor throw: the host exists and the plug-in
// runs, but no port is published and no frame leaves until a retry succeeds.
TEST_F(KernelHostTest, aStartInChurnWaitsForItsReadAndThenStartsAsAnyOther) {
  NetlinkBuilder dump;
  // The current and permanent MACs differ in the last byte, 0b against 0a, so the bridge address
  // checked later shows which one was taken.
  dump.link({.index = 2, .name = "eth0", .mac = {0x02, 0, 0, 0, 0, 0x0b}, .perm = host::MacBytes{0x02, 0, 0, 0, 0, 0x0a}});
  dump.addr(2, "10.0.0.2");
  fake->hardware = {"eth0"};
  fake->dumpFailureIs(EAGAIN, "netlink dump kept being interrupted", 3);
  start(dump, {});
  EXPECT_EQ(said(),
            "cdpd: warning: cannot read the kernel (netlink dump kept being interrupted: Resource temporarily unavailable); "
            "nothing is announced until it can be read, trying again in 1 s\n")
      << "no warning of nothing chosen, no start lines, before the kernel is read";
  EXPECT_FALSE(host->read());
  EXPECT_FALSE(published("eth0"));
  EXPECT_EQ(db.state()["bridging/config"]["bridgeMacAddr"], "00:00:00:00:00:00");

  // Changes and an overrun meanwhile: the read to come covers them.
  NetlinkBuilder other;
  other.link({.index = 9, .name = "eth9"});
  // Makes eth9 count as hardware, so that dropping its message is what keeps it out; the later
  // dump does not hold it either.
  fake->hardware.insert("eth9");
  fake->doQueue(other.data(), other.size());
  fake->doQueueOverrun();
  turn();
  EXPECT_EQ(fake->queued(), 0U);
  EXPECT_EQ(fake->dumps, 1) << "an overrun before the first read reads nothing more";
  EXPECT_FALSE(published("eth9"));
  run.advance(6.5);  // the tries at 1 and 3 s fail, silently
  EXPECT_EQ(said(), "");
  EXPECT_TRUE(run.frames().empty());

  run.advance(1);  // at 7 s it works
  EXPECT_EQ(said(), "cdpd: read the kernel after 3 failures\n");
  EXPECT_TRUE(host->read());
  EXPECT_FALSE(host->resyncPending());
  EXPECT_EQ(db.state()["bridging/config"]["bridgeMacAddr"], "02:00:00:00:00:0a") << "the chosen port's permanent MAC";
  EXPECT_FALSE(published("eth9"));
  // The start lines are printed in a turn of the loop, not by the retry itself, so they are
  // missing from the output just checked.
  turn();
  EXPECT_EQ(said(), "cdpd: eth0: sending\ncdpd: management address 10.0.0.2 (eth0)\n");
  run.advance(0);
  EXPECT_EQ(senders(), (Names{"eth0"}));
  turn();
  EXPECT_EQ(said(), "") << "the start lines once";
  int const dumps = fake->dumps;
  run.advance(120);
  EXPECT_EQ(fake->dumps, dumps) << "no timer is left behind";

  NetlinkBuilder down;
  down.link({.index = 2, .name = "eth0", .up = false});
  events(down);
  EXPECT_EQ(said(), "cdpd: eth0: not sending: no carrier\n") << "changes are followed from here";
}

// Unlike an interrupted dump, a socket that cannot be opened ends the first read with an
// exception. EMFILE is fatal here but retried in a re-read, where there is a last state to keep.
TEST_F(KernelHostTest, aStartThatCannotOpenANetlinkSocketIsAnError) {
  for (int err : {EMFILE, EACCES}) {
    auto source = std::make_unique<FakeNetlink>();
    source->dumpFailureIs(err, "netlink socket", 1);
    try {
      host::KernelHost h(loop, db, {}, out, std::move(source));
      ADD_FAILURE() << "started on " << std::strerror(err);
    } catch (std::system_error const& e) {
      EXPECT_EQ(e.code().value(), err);
      EXPECT_EQ(std::string(e.what()), std::string("cannot read the kernel: netlink socket: ") + std::strerror(err));
    }
  }
  EXPECT_EQ(said(), "");
}

// A control byte, below 0x20 or equal to 0x7f, keeps a link out. Other bytes do not: 0xff is not
// valid UTF-8, yet the frame carries it raw, and cdpd's own lines write it as \xff.
TEST_F(KernelHostTest, namesWithEveryKindOfByteAreAnnouncedAsTheKernelSpellsThemOrLeftOutWithOneWarning) {
  struct Case {
    std::string name;
    bool announced;
    std::string shown;
  };
  std::vector<Case> const cases = {
      {"rz\x01x", false, "rz\\x01x"},
      {"rz\x1b[2J", false, "rz\\x1b[2J"},
      {"rz\x7f", false, "rz\\x7f"},
      {"rz\xff", true, "rz\\xff"},
      {"\xc3\xa9th0", true, "\xc3\xa9th0"},
      {"abcdefghijklmno", true, "abcdefghijklmno"},  // 15 bytes, the kernel's longest
      {"m\x01", false, "m\\x01"},                    // a member of a chosen bond
  };
  NetlinkBuilder dump;
  dump.link({.index = 2, .name = "eth0"}).link({.index = 20, .name = "bond0", .kind = "bond"});
  int index = 10;
  // Indexes follow the table's order from 10, so the first case is index 10, which the later
  // messages refer to. A name starting with m becomes a member of bond0, index 20.
  for (Case const& c : cases) dump.link({.index = index++, .name = c.name, .master = c.name[0] == 'm' ? 20 : 0});
  dump.link({.index = 21, .name = "m1", .master = 20});
  start(dump);
  std::string const lines = said();
  std::vector<AgentRun::Frame> const frames = run.frames();
  Names const sent = AgentRun::sendersOf(frames);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.shown);
    bool const sends = std::find(sent.begin(), sent.end(), c.name) != sent.end();
    EXPECT_EQ(sends, c.announced);
    std::string const warning = "cdpd: warning: " + c.shown + " is left out: its name holds a control byte\n";
    EXPECT_EQ(lines.find(warning) != std::string::npos, !c.announced) << lines;
    if (c.announced && c.name[0] != 'm') {
      EXPECT_NE(lines.find("cdpd: " + c.shown + ": sending\n"), std::string::npos) << lines;
    }
    for (AgentRun::Frame const& f : frames) {
      if (f.intf == c.name) {
        EXPECT_TRUE(f.holds(c.name)) << "the port id as the kernel spells it";
      }
    }
  }
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](char ch) { return ch != '\n' && static_cast<unsigned char>(ch) < 0x20; }))
      << "no raw control byte in cdpd's lines";
  EXPECT_EQ(db.state()["interface/status/eth/lag"]["intfStatus"]["bond0"]["member"], Json::parse(R"(["m1"])"));

  NetlinkBuilder again;
  again.link({.index = 10, .name = "rz\x01x", .up = false});
  events(again);
  EXPECT_EQ(said(), "") << "one warning per name";

  NetlinkBuilder renames;
  // Same indexes under new names: the first case becomes acceptable and starts to send, while eth0
  // takes on a control byte and stops.
  renames.link({.index = 10, .name = "rzok"}).link({.index = 2, .name = "eth\x1b"});
  events(renames);
  EXPECT_EQ(said(), "cdpd: warning: eth\\x1b is left out: its name holds a control byte\ncdpd: eth0: not sending: renamed to eth\\x1b\n"
                    "cdpd: rzok: sending\n");
  // Long enough for a periodic frame from a sending port, so eth0's absence means that it has
  // stopped.
  run.advance(30);
  Names const after = senders();
  EXPECT_NE(std::find(after.begin(), after.end(), "rzok"), after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), "eth0"), after.end());
}

// The pattern matches the bridge-like devices and the two ports alike. The device's kind decides
// what is left out; being a member of a bridge does not stop a port from sending.
TEST_F(KernelHostTest, aBridgeNamedByAPatternIsLeftOutWithAWarningAndItsPortsSend) {
  NetlinkBuilder dump;
  dump.link({.index = 4, .name = "uxbr0", .kind = "bridge"});
  dump.link({.index = 5, .name = "uxe4", .kind = "veth", .master = 4}).link({.index = 6, .name = "uxe5", .kind = "veth", .master = 4});
  dump.link({.index = 7, .name = "uxovs", .kind = "openvswitch"}).link({.index = 8, .name = "uxhsr", .kind = "hsr"});
  start(dump, {.interfaces = "ux*"});
  std::string const why = " is left out: it floods each frame to other ports, so the switch behind each would list it beside that port\n";
  std::string const lines = said();
  for (char const* name : {"uxbr0", "uxovs", "uxhsr"}) {
    EXPECT_NE(lines.find(std::string("cdpd: warning: ") + name + why), std::string::npos) << lines;
  }
  EXPECT_EQ(senders(), (Names{"uxe4", "uxe5"}));
  EXPECT_FALSE(db.state()["l2discovery/cdp/config"]["intfNames"].contains("uxbr0"));

  NetlinkBuilder flap;
  flap.link({.index = 4, .name = "uxbr0", .kind = "bridge", .up = false});
  events(flap);
  EXPECT_EQ(said(), "");
}

// Builds the host without start(), as both warnings come from the constructor. uxbr* does match
// uxbr0, but a match that is left out does not count, so the pattern is reported as matching
// nothing.
TEST_F(KernelHostTest, aStartThatNamesOnlyABridgeSaysWhyItIsLeftOutAndWaitsForAPort) {
  NetlinkBuilder dump;
  dump.link({.index = 4, .name = "uxbr0", .kind = "bridge"}).link({.index = 5, .name = "uxe4", .kind = "veth", .master = 4});
  fake->dumpIs(dump.data(), dump.size());
  host.emplace(loop, db, host::KernelOptions{.interfaces = "uxbr*"}, out, std::move(owned));
  std::string const lines = said();
  EXPECT_NE(lines.find("cdpd: warning: uxbr0 is left out: it floods each frame to other ports, so the switch behind each would list "
                       "it beside that port\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("cdpd: warning: --interfaces: nothing matches uxbr* yet"), std::string::npos) << lines;
}

// Only eth0 is chosen to send, yet eth1's address can be announced: the choice of address is not
// limited to the sending ports.
TEST_F(KernelHostTest, theManagementAddressIsChosenAgainOnEveryAddressAndRouteChangeAndSaidOnce) {
  NetlinkBuilder dump;
  dump.link({.index = 2, .name = "eth0"}).link({.index = 3, .name = "eth1"}).addr(2, "10.0.0.2").addr(3, "10.0.1.3");
  start(dump, {.interfaces = "eth0"});
  EXPECT_NE(said().find("cdpd: management address 10.0.0.2 (eth0)\n"), std::string::npos);
  // Lets 30 s pass so that the last frame was built after the change. EXPECT_FALSE does not stop
  // the test, hence the guard before back().
  auto announced = [&] {
    run.advance(30);
    std::vector<AgentRun::Frame> const f = run.frames();
    EXPECT_FALSE(f.empty());
    return f.empty() ? std::string() : f.back().bytes;
  };

  struct Step {
    char const* what;
    std::function<void(NetlinkBuilder&)> messages;
    std::string said;
    // Empty where no frame is to be looked for: with eth0 down, no port sends.
    std::string addr;
  };
  // Each step starts from the state the one before it left. After the second, eth0's route has
  // metric 100 and eth1's 200, so eth0 wins. When eth0 goes down its route goes too and eth1's is
  // the one left, and when eth0 returns without a route, eth1 stays the choice.
  std::vector<Step> const steps = {
      {"the address moves to another interface, no route",
       [](NetlinkBuilder& b) { b.addr(2, "10.0.0.2", true); }, "cdpd: management address 10.0.1.3 (eth1)\n", ipBytes(10, 0, 1, 3)},
      {"default routes: the lowest metric wins",
       [](NetlinkBuilder& b) { b.addr(2, "10.0.0.9").route(3, false, RT_TABLE_MAIN, 0, 200).route(2, false, RT_TABLE_MAIN, 0, 100); },
       "cdpd: management address 10.0.0.9 (eth0)\n", ipBytes(10, 0, 0, 9)},
      {"nothing the choice depends on", [](NetlinkBuilder& b) { b.addr(3, "10.0.1.4"); }, "", ipBytes(10, 0, 0, 9)},
      {"eth0 set down: the kernel drops its route without a word",
       [](NetlinkBuilder& b) { b.link({.index = 2, .name = "eth0", .up = false, .adminUp = false}); },
       "cdpd: eth0: not sending: administratively down\ncdpd: management address 10.0.1.3 (eth1)\n", ""},
      {"eth0 up again: its route stays gone", [](NetlinkBuilder& b) { b.link({.index = 2, .name = "eth0"}); },
       "cdpd: eth0: sending\n", ipBytes(10, 0, 1, 3)},
      {"no address left", [](NetlinkBuilder& b) { b.route(3, true, RT_TABLE_MAIN, 0, 200).addr(3, "10.0.1.3", true).addr(3, "10.0.1.4", true).addr(2, "10.0.0.9", true); },
       "cdpd: warning: no management address: frames carry 0.0.0.0 (--management IFACE names the interface)\n", ipBytes(0, 0, 0, 0)},
  };
  for (Step const& s : steps) {
    SCOPED_TRACE(s.what);
    NetlinkBuilder b;
    s.messages(b);
    events(b);
    EXPECT_EQ(said(), s.said);
    if (!s.addr.empty()) {
      EXPECT_TRUE(announced().find(std::string("\xcc\x00\x04", 3) + s.addr) != std::string::npos);
    }
  }
}

// eth0 holds the one default route at the start and would be the choice by itself; naming eth1
// overrides that.
TEST_F(KernelHostTest, aManagementInterfaceNamedKeepsItsAddressWhateverTheRoutesSay) {
  NetlinkBuilder dump;
  dump.link({.index = 2, .name = "eth0"}).link({.index = 3, .name = "eth1"}).addr(2, "10.0.0.2").addr(3, "10.0.1.3");
  dump.route(2, false, RT_TABLE_MAIN, 0, 100);
  start(dump, {.interfaces = "eth0", .management = "eth1"});
  EXPECT_NE(said().find("cdpd: management address 10.0.1.3 (eth1)\n"), std::string::npos);
  NetlinkBuilder changes;
  changes.link({.index = 2, .name = "eth0", .up = false, .adminUp = false}).addr(2, "10.0.0.9").route(3, false, RT_TABLE_MAIN, 0, 50);
  events(changes);
  EXPECT_EQ(said(), "cdpd: eth0: not sending: administratively down\n");
  NetlinkBuilder gone;
  gone.addr(3, "10.0.1.3", true);
  events(gone);
  EXPECT_EQ(said(), "cdpd: warning: no management address: frames carry 0.0.0.0 (--management eth1 has no IPv4 address)\n");
}
