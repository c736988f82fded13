/*
 * Checks how a list of arguments becomes either options to run with or a message and an exit code
 * to stop with. Each test hands its arguments to CommandLine::parsed() and asks run() first: when
 * it is true the test reads options(), otherwise message() and exitCode(). No cdpd process is
 * started, and the files named in the arguments are not created by the tests. The refused cases
 * compare whole messages, so a change of wording in the parser has to be made here too.
 */
#include "host/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>

using host::CommandLine;
using Args = std::vector<std::string>;

namespace {

// Mixes the two spellings, "--name value" and "--name=value". Unlike --state, --trace may be
// repeated, and its selections add up.
TEST(CommandLine, everyOptionReachesOptions) {
  CommandLine const line = CommandLine::parsed(
      Args{"--state", "s.json", "--pcap", "out.pcap", "--virtual-time", "2.5", "--script=x.json",
           "--trace", "Cdp/0-8", "--trace=pam/2;HOST/3", "--plugin", "/p/agent.so", "--summary=json",
           "--user", "nobody"});
  ASSERT_TRUE(line.run()) << line.message();
  host::Options const& o = line.options();
  EXPECT_EQ(o.statePath, "s.json");
  EXPECT_EQ(o.pcapPath, "out.pcap");
  EXPECT_EQ(o.virtualTime, 2.5);
  EXPECT_EQ(o.scriptPath, "x.json");
  // A mask has one bit per level: 0-8 sets bits 0 to 8, which is 0x1FF, level 2 alone is 0x4 and
  // level 3 alone 0x8.
  EXPECT_EQ(o.trace.mask("Cdp"), 0x1FF);
  EXPECT_EQ(o.trace.mask("Pam"), 0x4) << "facility names ignore case";
  EXPECT_EQ(o.trace.mask("Host"), 0x8);
  EXPECT_EQ(o.pluginPath, "/p/agent.so");
  EXPECT_EQ(o.summary, host::SummaryFormat::json);
  EXPECT_EQ(o.user, "nobody");
}

TEST(CommandLine, onlyTheStateIsNeeded) {
  CommandLine const line = CommandLine::parsed(Args{"--state", "s.json"});
  ASSERT_TRUE(line.run()) << line.message();
  host::Options const& o = line.options();
  EXPECT_FALSE(o.pcapPath || o.virtualTime || o.scriptPath || o.user);
  EXPECT_EQ(o.summary, host::SummaryFormat::none);
  EXPECT_TRUE(o.trace.masks().empty());
  // The default plug-in is looked for beside the running program, which here is the test binary,
  // so the expected path is built from /proc/self/exe.
  std::filesystem::path const self = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(o.pluginPath, (self.parent_path() / "libcdpagent.so").string());
}

// Leaving out --state is no error but selects the live kernel; statePath then stays empty, and the
// interface patterns are passed on as typed.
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

// The upper bound is 2^32 - 1, since a pcap time stamp keeps its seconds in 32 bits. to_string()
// writes both values exactly, with six zeros after the point, so they read back equal.
TEST(CommandLine, virtualTimeFromZeroToTheLastPcapSecondIsAllowed) {
  for (double const t : {0.0, 4294967295.0}) {
    CommandLine const line =
        CommandLine::parsed(Args{"--state", "s", "--pcap", "p", "--virtual-time", std::to_string(t)});
    ASSERT_TRUE(line.run()) << line.message();
    EXPECT_EQ(line.options().virtualTime, t);
  }
}

TEST(CommandLine, summaryWithoutAFormatIsTheTable) {
  struct Case {
    Args args;
    host::SummaryFormat expected;
  };
  // The value of --summary is optional. A following word that is an option, as in the second case,
  // is left to be parsed for itself, while a plain word, as in the last, is taken as the format.
  Case const cases[] = {
      {{"--summary"}, host::SummaryFormat::table},
      {{"--summary", "--virtual-time", "1"}, host::SummaryFormat::table},
      {{"--summary=table"}, host::SummaryFormat::table},
      {{"--summary=timeline"}, host::SummaryFormat::timeline},
      {{"--summary", "json"}, host::SummaryFormat::json},
  };
  for (Case const& c : cases) {
    Args args{"--state", "s", "--pcap", "p"};
    // The case's arguments come last, so a bare --summary is also tried at the very end of the
    // line.
    args.insert(args.end(), c.args.begin(), c.args.end());
    CommandLine const line = CommandLine::parsed(args);
    ASSERT_TRUE(line.run()) << line.message();
    EXPECT_EQ(line.options().summary, c.expected) << testing::PrintToString(c.args);
  }
}

TEST(CommandLine, badUsageIsExitTwoWithOneLine) {
  struct Case {
    Args args;
    std::string expected;
  };
  // Several cases fix which mistake is named when there is more than one: an unknown option comes
  // before a missing --state and before a stray word, and is shown without its "=1". "--plugin="
  // counts as a missing value, but a separate empty word as an empty one. "-1" is read as the
  // value of --virtual-time, not as an option. 4294967296 is the first second out of range, and
  // numbers are quoted as typed.
  Case const cases[] = {
      {{"--script", "s.json"}, "cdpd: --script and --virtual-time need --state: the live kernel runs in real time"},
      {{"--pcap", "p", "--virtual-time", "5"}, "cdpd: --script and --virtual-time need --state: the live kernel runs in real time"},
      {{"--state", "a", "--interfaces", "eth*"}, "cdpd: --interfaces is for the live kernel; it cannot be given with --state"},
      {{"--management", ""}, "cdpd: --management: must not be empty; see --help"},
      {{"--state"}, "cdpd: --state needs a value: FILE; see --help"},
      {{"--state", ""}, "cdpd: --state: must not be empty; see --help"},
      {{"--state", "a", "--state", "b"}, "cdpd: --state is given more than once; see --help"},
      {{"--state", "a", "stray"}, "cdpd: unexpected argument \"stray\"; see --help"},
      {{"--state", "a", "--bogus"}, "cdpd: unknown option --bogus; see --help"},
      {{"--interface", "eth0", "--state", "a"}, "cdpd: unknown option --interface; see --help"},
      {{"--interface", "eth0"}, "cdpd: unknown option --interface; see --help"},
      {{"--state", "a", "--bogus=1", "x"}, "cdpd: unknown option --bogus; see --help"},
      {{"--state", "a", "--trace", "Cdp/1", "Pam/2"}, "cdpd: unexpected argument \"Pam/2\"; see --help"},
      {{"--state", "a", "--trace", "Cdp/x"},
       "cdpd: --trace: bad trace selection \"Cdp/x\": \"x\" is not a level 0 to 9 or a range N-M"},
      {{"--state", "a", "--trace", "Foo/8"},
       "cdpd: --trace: bad trace selection \"Foo/8\": unknown facility \"Foo\"; known: Cdp, Host, Pam"},
      {{"--state", "a", "--pcap", "p", "--virtual-time", "abc"},
       "cdpd: --virtual-time: SECONDS must be a non-negative number, not \"abc\""},
      {{"--state", "a", "--pcap", "p", "--virtual-time", "-1"},
       "cdpd: --virtual-time: SECONDS must be a non-negative number, not \"-1\""},
      {{"--state", "a", "--pcap", "p", "--virtual-time", "inf"},
       "cdpd: --virtual-time: SECONDS must be a non-negative number, not \"inf\""},
      {{"--state", "a", "--pcap", "p", "--virtual-time", "nan"},
       "cdpd: --virtual-time: SECONDS must be a non-negative number, not \"nan\""},
      {{"--state", "a", "--pcap", "p", "--virtual-time", "4294967296"},
       "cdpd: --virtual-time: SECONDS must be at most 4294967295, the last second a pcap time stamp holds, not "
       "\"4294967296\""},
      {{"--state", "a", "--pcap", "p", "--virtual-time", "1e300"},
       "cdpd: --virtual-time: SECONDS must be at most 4294967295, the last second a pcap time stamp holds, not "
       "\"1e300\""},
      {{"--state", "a", "--virtual-time", "10"},
       "cdpd: --virtual-time needs --pcap: on virtual time, frames would leave as fast as the machine can"},
      {{"--state", "a", "--pcap", "p", "--summary=3"},
       "cdpd: --summary: unknown format \"3\"; known: table, json, timeline"},
      {{"--state", "a", "--summary"}, "cdpd: --summary needs --pcap: it shows the frames written there"},
      {{"--state", "a", "--pcap", "-", "--summary"}, "cdpd: --summary and --pcap - cannot share standard output"},
      {{"--state", "a", "--plugin="}, "cdpd: --plugin needs a value: PATH; see --help"},
      {{"--state", "a", "--user", ""}, "cdpd: --user: must not be empty; see --help"},
  };
  for (Case const& c : cases) {
    CommandLine const line = CommandLine::parsed(c.args);
    // The messages of some cases are alike, so a failure is labelled with the arguments.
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
    // Each part must stand in the text unbroken, so the help may be wrapped between these phrases
    // but not inside one.
    for (char const* part : {"--state FILE", "--pcap FILE", "--virtual-time SECONDS", "--script FILE",
                             "--trace FACILITY/LEVELS", "--plugin PATH", "--summary [=FORMAT]", "--user NAME",
                             "--version", "Examples:", "cdpd(8)", "Cdp, Host, Pam", "SIGHUP", "SIGTERM",
                             "Exit status:", "CAP_NET_RAW", "--interfaces PATTERNS", "--management IFACE",
                             "--software TEXT", "--device-mac MAC", "up to its first '-'",
                             "'Acme OS 2.4-rc1' is announced as 'Acme OS 2.4'", "cdpd reload [PID]"}) {
      EXPECT_NE(line.message().find(part), std::string::npos) << part;
    }
    // The message carries no line end of its own; whoever prints it adds one.
    EXPECT_NE(line.message().back(), '\n');
  }
}

TEST(CommandLine, versionIsOneLineAndExitZero) {
  CommandLine const line = CommandLine::parsed(Args{"--version"});
  EXPECT_FALSE(line.run());
  EXPECT_EQ(line.exitCode(), 0);
  // Just the start is fixed here, so the test need not change with the version; the last check
  // rules out the one text that would pass without naming a version.
  EXPECT_EQ(line.message().rfind("cdpd ", 0), 0U) << line.message();
  EXPECT_EQ(line.message().find('\n'), std::string::npos);
  EXPECT_NE(line.message(), "cdpd unknown");
}

// Uses the overload that takes main()'s arguments. If the program name were not skipped, "cdpd"
// would be refused as an unexpected argument.
TEST(CommandLine, argvSkipsTheProgramName) {
  char const* argv[] = {"cdpd", "--state", "s.json"};
  CommandLine const line = CommandLine::parsed(3, argv);
  ASSERT_TRUE(line.run()) << line.message();
  EXPECT_EQ(line.options().statePath, "s.json");
}

}  // namespace
