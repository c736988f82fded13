#include "host/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>

using host::CommandLine;
using Args = std::vector<std::string>;

namespace {

TEST(CommandLine, everyOptionReachesOptions) {
  CommandLine const line = CommandLine::parsed(
      Args{"--state", "s.json", "--pcap", "out.pcap", "--virtual-time", "2.5", "--script=x.json",
           "--trace", "Cdp/0-8", "--trace=Tx/2;Agent/3", "--plugin", "/p/agent.so", "--summary"});
  ASSERT_TRUE(line.run()) << line.message();
  host::Options const& o = line.options();
  EXPECT_EQ(o.statePath, "s.json");
  EXPECT_EQ(o.pcapPath, "out.pcap");
  EXPECT_EQ(o.virtualTime, 2.5);
  EXPECT_EQ(o.scriptPath, "x.json");
  EXPECT_EQ(o.trace.mask("Cdp"), 0x1FF);
  EXPECT_EQ(o.trace.mask("Tx"), 0x4);
  EXPECT_EQ(o.trace.mask("Agent"), 0x8);
  EXPECT_EQ(o.pluginPath, "/p/agent.so");
  EXPECT_TRUE(o.summary);
}

TEST(CommandLine, onlyTheStateIsNeeded) {
  CommandLine const line = CommandLine::parsed(Args{"--state", "s.json"});
  ASSERT_TRUE(line.run()) << line.message();
  host::Options const& o = line.options();
  EXPECT_FALSE(o.pcapPath || o.virtualTime || o.scriptPath || o.summary);
  EXPECT_TRUE(o.trace.masks().empty());
  std::filesystem::path const self = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(o.pluginPath, (self.parent_path() / "libcdpagent.so").string());
}

TEST(CommandLine, withoutAStateTheKernelOptionsAreTaken) {
  CommandLine const line = CommandLine::parsed(Args{"--interfaces", "eth*,!eth9", "--management", "eth0",
                                                    "--software", "Linux 9", "--device-mac", "02:00:00:00:00:01"});
  ASSERT_TRUE(line.run()) << line.message();
  host::Options const& o = line.options();
  EXPECT_EQ(o.statePath, "");
  EXPECT_EQ(o.interfaces, "eth*,!eth9");
  EXPECT_EQ(o.management, "eth0");
  EXPECT_EQ(o.software, "Linux 9");
  EXPECT_EQ(o.deviceMac, "02:00:00:00:00:01");
}

TEST(CommandLine, virtualTimeZeroIsAllowed) {
  CommandLine const line = CommandLine::parsed(Args{"--state", "s", "--virtual-time", "0"});
  ASSERT_TRUE(line.run()) << line.message();
  EXPECT_EQ(line.options().virtualTime, 0.0);
}

TEST(CommandLine, badUsageIsExitTwoWithOneLine) {
  struct Case {
    Args args;
    std::string expected;
  };
  Case const cases[] = {
      {{"--script", "s.json"}, "cdpd: --script and --virtual-time need --state: the live kernel runs in real time"},
      {{"--virtual-time", "5"}, "cdpd: --script and --virtual-time need --state: the live kernel runs in real time"},
      {{"--state", "a", "--interfaces", "eth*"}, "cdpd: --interfaces is for the live kernel; it cannot be given with --state"},
      {{"--management", ""}, "cdpd: --management: must not be empty; see --help"},
      {{"--state"}, "cdpd: --state: 1 required FILE missing; see --help"},
      {{"--state", ""}, "cdpd: --state: must not be empty; see --help"},
      {{"--state", "a", "--state", "b"}, "cdpd: --state: At Most 1 required but received 2; see --help"},
      {{"--state", "a", "stray"}, "cdpd: The following argument was not expected: stray; see --help"},
      {{"--state", "a", "--bogus"}, "cdpd: The following argument was not expected: --bogus; see --help"},
      {{"--state", "a", "--trace", "Cdp/1", "Tx/2"},
       "cdpd: The following argument was not expected: Tx/2; see --help"},
      {{"--state", "a", "--trace", "Cdp/x"},
       "cdpd: --trace: bad trace selection \"Cdp/x\": \"x\" is not a level 0 to 9 or a range N-M"},
      {{"--state", "a", "--virtual-time", "abc"}, "cdpd: Could not convert: --virtual-time = abc; see --help"},
      {{"--state", "a", "--virtual-time", "-1"}, "cdpd: --virtual-time: SECONDS must be a non-negative number"},
      {{"--state", "a", "--virtual-time", "inf"}, "cdpd: --virtual-time: SECONDS must be a non-negative number"},
      {{"--state", "a", "--virtual-time", "nan"}, "cdpd: --virtual-time: SECONDS must be a non-negative number"},
      {{"--state", "a", "--summary=3"}, "cdpd: summary was given a disallowed flag override; see --help"},
      {{"--state", "a", "--summary"}, "cdpd: --summary needs --pcap: it shows the frames written there"},
      {{"--state", "a", "--pcap", "-", "--summary"}, "cdpd: --summary and --pcap - cannot share standard output"},
      {{"--state", "a", "--plugin="}, "cdpd: --plugin: 1 required PATH missing; see --help"},
  };
  for (Case const& c : cases) {
    CommandLine const line = CommandLine::parsed(c.args);
    std::string const args = testing::PrintToString(c.args);
    EXPECT_FALSE(line.run()) << args;
    EXPECT_EQ(line.exitCode(), CommandLine::exitUsage) << args;
    EXPECT_EQ(line.message(), c.expected) << args;
  }
}

TEST(CommandLine, helpIsUsageAndExitZero) {
  for (char const* help : {"--help", "-h"}) {
    CommandLine const line = CommandLine::parsed(Args{help});
    EXPECT_FALSE(line.run());
    EXPECT_EQ(line.exitCode(), 0);
    EXPECT_EQ(line.message().rfind("Runs the CDP agent", 0), 0U) << line.message();
    for (char const* option : {"--state FILE", "--pcap FILE", "--virtual-time SECONDS", "--script FILE",
                               "--trace FACILITY/LEVELS", "--plugin PATH", "--summary", "--interfaces PATTERNS",
                               "--management IFACE", "--software TEXT", "--device-mac MAC"}) {
      EXPECT_NE(line.message().find(option), std::string::npos) << option;
    }
    EXPECT_NE(line.message().back(), '\n');
  }
}

TEST(CommandLine, argvSkipsTheProgramName) {
  char const* argv[] = {"cdpd", "--state", "s.json"};
  CommandLine const line = CommandLine::parsed(3, argv);
  ASSERT_TRUE(line.run()) << line.message();
  EXPECT_EQ(line.options().statePath, "s.json");
}

}  // namespace
