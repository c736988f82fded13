// cdpd on raw sockets: what it says when interfaces cannot be opened, and what --user leaves it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CdpdProcess.h"

namespace {

/// A state with Ethernet1 on kernel device `first` and Ethernet2 on `second`, both sending.
std::string stateOn(std::string const& first, std::string const& second) {
  // The raw string is closed and reopened around each device name; the names go in unescaped, so
  // they must need no JSON escapes.
  return R"({
    "bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55"},
    "interface/status/all": {"intfStatus": {"Ethernet1": {"deviceName": ")" + first + R"("},
                                            "Ethernet2": {"deviceName": ")" + second + R"("}}},
    "interface/status/eth/phy/all": {"intfStatus": {
      "Ethernet1": {"addr": "02:00:00:00:00:01", "linkStatus": "up", "forwardingModel": "bridged"},
      "Ethernet2": {"addr": "02:00:00:00:00:02", "linkStatus": "up", "forwardingModel": "bridged"}}},
    "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true, "Ethernet2": true}}
  })";
}

// Reads one field of the kernel's status text for a process: for "Uid" the line "Uid:\t65534\t..."
// gives the text from the first digit on, inner tabs included. The colon in the match keeps a
// field from matching a longer name. A process that has gone gives an empty string.
std::string statusField(pid_t pid, std::string const& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field + ":")) return line.substr(line.find_first_not_of(" \t", field.size() + 1));
  }
  return {};
}

class RealModeTest : public testing::Test {
 protected:
  // Process id and test name make the directory unique, so tests running side by side do not share
  // files.
  RealModeTest()
      : dir(std::filesystem::path(testing::TempDir()) /
            ("cdpd-real-" + std::to_string(getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // Clears what an earlier run with the same process id may have left.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Readable by the user --user switches to.
    std::filesystem::permissions(dir, std::filesystem::perms::all & ~std::filesystem::perms::others_write &
                                          ~std::filesystem::perms::group_write);
  }
  ~RealModeTest() override { std::filesystem::remove_all(dir); }

  std::string write(std::string const& name, std::string const& text) const {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // cdpd is started on it.
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  }

  std::filesystem::path const dir;
};

TEST_F(RealModeTest, noInterfaceThatOpensIsExitOneNamingTheInterfaceAndWhy) {
  std::string const state = write("state.json", stateOn("nosuchdev0", "nosuchdev1"));
  // Neither device exists, so both openings fail. One failure is logged per interface, and the
  // closing line names the first and counts the rest, here 1 more.
  CdpdProcess cdpd({"--state", state}, dir);
  ASSERT_EQ(cdpd.wait(), 1) << cdpd.err();
  std::string const err = cdpd.err();
  EXPECT_NE(err.find("packet access on Ethernet1 failed: no such device: nosuchdev0"), std::string::npos) << err;
  EXPECT_NE(err.find("packet access on Ethernet2 failed: no such device: nosuchdev1"), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with("cdpd: no interface could be opened: Ethernet1: no such device: nosuchdev0 "
                            "(No such device) (and 1 more)\n"))
      << err;
}

TEST_F(RealModeTest, withoutCapNetRawTheLineNamesIt) {
  std::vector<std::string> launcher;
  // Root holds the capability, so it is stripped before cdpd starts; any other user is taken to
  // lack it and needs no launcher.
  if (geteuid() == 0) {
    if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv (util-linux) is not installed";
    // Leaving uid 0 drops the effective capabilities at exec, and the empty inheritable and
    // bounding sets keep the new program from gaining them again.
    launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                "--bounding-set=-all"};
  }
  // The loopback device exists, so the missing capability is what stands in the way and not the
  // device.
  std::string const state = write("state.json", stateOn("lo", "lo"));
  CdpdProcess cdpd({"--state", state}, dir, "cdpd", launcher);
  ASSERT_EQ(cdpd.wait(), 1) << cdpd.err();
  // Compares the whole output, so the single line must replace the failures per interface, not
  // follow them.
  EXPECT_EQ(cdpd.err(), "cdpd: missing capability CAP_NET_RAW: run as root, or grant it with setcap cap_net_raw+ep\n");
}

TEST_F(RealModeTest, oneInterfaceThatOpensIsEnoughToRun) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a packet socket on lo";
  std::string const state = write("state.json", stateOn("lo", "nosuchdev1"));
  CdpdProcess cdpd({"--state", state}, dir);
  // cdpd keeps running in this case, so the test polls its output instead of waiting for it to
  // end.
  ASSERT_TRUE(waitFor([&] { return cdpd.err().find("started") != std::string::npos; }, 10)) << cdpd.err();
  EXPECT_NE(cdpd.err().find("packet access on Ethernet2 failed: no such device: nosuchdev1"), std::string::npos);
  EXPECT_NE(cdpd.err().find("sending on 1 of 2 interfaces"), std::string::npos) << cdpd.err();
  // Ends the daemon; a stop by SIGTERM counts as success, with exit status 0.
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0) << cdpd.err();
}

TEST_F(RealModeTest, userSwitchesBeforeAnyFileIsReadAndKeepsOnlyNetRaw) {
  if (geteuid() != 0) GTEST_SKIP() << "switching users needs root";
  std::string const state = write("state.json", stateOn("lo", "lo"));
  CdpdProcess cdpd({"--state", state, "--user", "nobody"}, dir);
  ASSERT_TRUE(waitFor([&] { return cdpd.err().find("started") != std::string::npos; }, 10)) << cdpd.err();
  // The kernel lists the real, effective, saved and file system ids. All four must have changed,
  // since a saved id of 0 would let the process return to root.
  EXPECT_EQ(statusField(cdpd.pid(), "Uid"), "65534\t65534\t65534\t65534");
  // The mask has one bit set, 0x2000 = 1 << 13, and 13 is the number of CAP_NET_RAW.
  EXPECT_EQ(statusField(cdpd.pid(), "CapEff"), "0000000000002000") << "CAP_NET_RAW alone";
  // The permitted set is checked too, because a capability left there could be made effective
  // again.
  EXPECT_EQ(statusField(cdpd.pid(), "CapPrm"), "0000000000002000");
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0) << cdpd.err();

  // A state file only root may read proves the switch came first.
  std::filesystem::permissions(state, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The file belongs to root with mode 0600, so reading it before the switch would succeed and
  // cdpd would start; exit status 2 shows that it was read as nobody.
  CdpdProcess denied({"--state", state, "--user", "nobody"}, dir);
  EXPECT_EQ(denied.wait(), 2);
  EXPECT_NE(denied.err().find("Permission denied"), std::string::npos) << denied.err();
}

TEST_F(RealModeTest, userMistakesAreNamed) {
  std::string const state = write("state.json", stateOn("lo", "lo"));
  // Needs no root and so has no skip: the name is rejected before any switch, and --pcap asks for
  // a file in place of raw sockets.
  CdpdProcess unknown({"--state", state, "--user", "no-such-user-here", "--pcap", (dir / "p").string()}, dir);
  EXPECT_EQ(unknown.wait(), 2);
  // An exact match shows that the mistake is reported alone, with nothing tried after it.
  EXPECT_EQ(unknown.err(), "cdpd: --user: no such user \"no-such-user-here\"\n");
}

}  // namespace
