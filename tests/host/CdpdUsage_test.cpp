// The real binary on the mistakes people make: exit 2 and one plain line, nothing sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CdpdProcess.h"

namespace {

TEST(CdpdUsage, mistakesExitTwoWithOneLineOnStandardError) {
  // The process id in the name keeps test processes that run side by side out of each other's
  // files.
  std::filesystem::path const dir =
      std::filesystem::path(testing::TempDir()) / ("cdpd-usage-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string const state = (dir / "state.json").string();
  std::ofstream(state) << "{}";
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // Each expected text is the whole of standard error, line end included. In the second case
  // "cdp/8" passes in lower case and just "Foo/8" is refused.
  Case const cases[] = {
      {{"--state", state, "--virtual-time", "10"},
       "cdpd: --virtual-time needs --pcap: on virtual time, frames would leave as fast as the machine can\n"},
      {{"--state", state, "--trace", "cdp/8;Foo/8"},
       "cdpd: --trace: bad trace selection \"Foo/8\": unknown facility \"Foo\"; known: Cdp, Host, Pam\n"},
      {{"--interface", "eth0"}, "cdpd: unknown option --interface; see --help\n"},
  };
  // The runs share cdpd.out and cdpd.err, which each child truncates as it starts, so they are
  // read after wait().
  for (Case const& c : cases) {
    CdpdProcess cdpd(c.args, dir);
    EXPECT_EQ(cdpd.wait(), 2) << c.expected;
    EXPECT_EQ(cdpd.err(), c.expected);
    EXPECT_EQ(cdpd.out(), "");
  }
  CdpdProcess noPlugin({"--state", state, "--pcap", (dir / "out.pcap").string(), "--virtual-time", "0", "--plugin",
                        (dir / "none.so").string()},
                       dir);
  EXPECT_EQ(noPlugin.wait(), 2);
  // rfind() from position 0 tests for a prefix; what follows, the reason for the failure, is not
  // pinned.
  EXPECT_EQ(noPlugin.err().rfind("cdpd: cannot load the plug-in: ", 0), 0U) << noPlugin.err();

  CdpdProcess version({"--version"}, dir);
  EXPECT_EQ(version.wait(), 0);
  EXPECT_EQ(version.out(), "cdpd " CDPD_VERSION "\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
