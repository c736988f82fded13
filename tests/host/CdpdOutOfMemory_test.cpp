// cdpd when memory runs out: at start-up it says so and names the limit; a reload that runs out
// is ignored with one line and the last good state keeps sending.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CdpdProcess.h"
#include "Sanitized.h"
#include "PcapFrames.h"

namespace {

namespace fs = std::filesystem;

/// Ethernet1 up with `linkCode` (one of two up codes, so that each applied state sends at once),
/// and `more` ports besides, with CDP when `cdp`: a state that takes memory to read and apply.
std::string stateWith(std::string const& host, int linkCode, int more = 0, bool cdp = false) {
  std::string ports;
  std::string names;
  for (int i = 0; i < more; ++i) {
    std::string const port = R"("Ethernet)" + std::to_string(100 + i) + R"(")";
    ports += ", " + port + R"(: {"linkStatus": "up", "forwardingModel": 4})";
    if (cdp) names += ", " + port + ": true";
  }
  return R"({"bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55"}, "sys/net/status": {"hostname": ")" + host +
         R"("}, "interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": )" +
         std::to_string(linkCode) + R"(, "forwardingModel": 4})" + ports +
         R"(}}, "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true)" + names + "}}}";
}

constexpr unsigned systemNameTlv = 20;

std::string sysName(PcapFrame const& f) { return tlvText(f.data, systemNameTlv); }

/// Kilobytes of address space process `pid` holds.
long addressSpaceKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string word; status >> word;) {
    if (word == "VmSize:" && status >> word) return std::stol(word);
  }
  return -1;
}

class CdpdOutOfMemory : public testing::Test {
 protected:
  CdpdOutOfMemory()
      : dir(fs::path(testing::TempDir()) / ("cdpd-memory-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name())),
        state((dir / "state.json").string()),
        pcap((dir / "out.pcap").string()) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~CdpdOutOfMemory() override { fs::remove_all(dir); }

  void doWrite(std::string const& text) const {
    std::ofstream(state + ".next") << text;
    fs::rename(state + ".next", state);  // as editors save
  }

  fs::path const dir;
  std::string const state;
  std::string const pcap;
};

TEST_F(CdpdOutOfMemory, aStartThatRunsOutSaysWhatRanOutAndTheLimit) {
  if (sanitized()) GTEST_SKIP() << "not under the sanitizers";
  doWrite(stateWith("big", 2, 100000));
  constexpr rlim_t limit = rlim_t{64} << 20;
  CdpdProcess cdpd({"--state", state, "--pcap", pcap, "--virtual-time", "1"}, dir, "cdpd", {}, [] {
    rlimit lim{limit, limit};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(125);
  });
  EXPECT_EQ(cdpd.wait(), 1);
  EXPECT_EQ(cdpd.err(), "cdpd: out of memory (at most 64 MiB of address space are allowed: ulimit -v)\n");
  EXPECT_FALSE(fs::exists(pcap)) << "nothing left behind";
}

TEST_F(CdpdOutOfMemory, aReloadThatRunsOutIsIgnoredWithOneLineAndTheLastGoodStateKeepsSending) {
  if (sanitized()) GTEST_SKIP() << "not under the sanitizers";
  doWrite(stateWith("sw1", 2));
  CdpdProcess cdpd({"--state", state, "--pcap", pcap, "--control", (dir / "control").string()}, dir);
  ASSERT_TRUE(waitFor([&] { return pcapFramesSoFar(pcap) == 1; }, 10)) << cdpd.err();
  long const held = addressSpaceKb(cdpd.pid());
  ASSERT_GT(held, 0);
  rlimit old{};
  ASSERT_EQ(prlimit(cdpd.pid(), RLIMIT_AS, nullptr, &old), 0);
  rlimit low{static_cast<rlim_t>(held + 64 * 1024) * 1024, old.rlim_max};
  ASSERT_EQ(prlimit(cdpd.pid(), RLIMIT_AS, &low, nullptr), 0);

  doWrite(stateWith("big", 0, 100000));
  std::string const said = "cdpd: " + state + ": out of memory (at most " + std::to_string(low.rlim_cur >> 20) +
                           " MiB of address space are allowed: ulimit -v) (reload ignored; the last good state stays)\n";
  ASSERT_TRUE(waitFor([&] { return cdpd.err() == said; }, 10)) << cdpd.err();
  EXPECT_EQ(pcapFramesSoFar(pcap), 1U) << "nothing of the big state was applied";

  ASSERT_EQ(prlimit(cdpd.pid(), RLIMIT_AS, &old, nullptr), 0);
  doWrite(stateWith("sw2", 0));
  ASSERT_TRUE(waitFor([&] { return pcapFramesSoFar(pcap) == 2; }, 10)) << cdpd.err();
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0);
  EXPECT_EQ(cdpd.err(), said + "cdpd: " + state + ": reloaded, 2 changes\n")
      << "host name and link code, against the last good state";
  auto const frames = readPcap(pcap);
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(sysName(frames[0]), "sw1");
  EXPECT_EQ(sysName(frames[1]), "sw2");
}

// The limit goes up in steps over what the running daemon holds, so that memory runs out at
// each stage of a reload in turn: reading, checking, applying (the agent's reactions included),
// committing, freeing. Each failed reload is one line; what stays keeps sending, and a later
// reload is taken against it. (Changes applied and then taken back may have sent a frame.)
TEST_F(CdpdOutOfMemory, aReloadThatRunsOutAtAnyStageNeverEndsTheDaemon) {
  if (sanitized()) GTEST_SKIP() << "not under the sanitizers";
  std::string const big = stateWith("big", 0, 100000, true);
  int failed = 0;
  for (long margin = 8;; margin += 12) {
    SCOPED_TRACE("margin " + std::to_string(margin) + " MiB");
    ASSERT_LT(margin, 512) << "no margin was enough for the reload";
    doWrite(stateWith("sw1", 2));
    fs::remove(pcap);
    CdpdProcess cdpd({"--state", state, "--pcap", pcap, "--control", (dir / "control").string()}, dir);
    ASSERT_TRUE(waitFor([&] { return pcapFramesSoFar(pcap) == 1; }, 10)) << cdpd.err();
    rlimit old{};
    ASSERT_EQ(prlimit(cdpd.pid(), RLIMIT_AS, nullptr, &old), 0);
    rlimit low{static_cast<rlim_t>(addressSpaceKb(cdpd.pid()) + margin * 1024) * 1024, old.rlim_max};
    ASSERT_EQ(prlimit(cdpd.pid(), RLIMIT_AS, &low, nullptr), 0);
    doWrite(big);
    ASSERT_TRUE(waitFor([&] { return !cdpd.err().empty() || cdpd.wait(0) >= 0; }, 20));
    std::string const said = cdpd.err();
    if (said.find("reloaded") != std::string::npos) break;
    ++failed;
    EXPECT_EQ(said, "cdpd: " + state + ": out of memory (at most " + std::to_string(low.rlim_cur >> 20) +
                        " MiB of address space are allowed: ulimit -v) (reload ignored; the last good state stays)\n");
    ASSERT_EQ(prlimit(cdpd.pid(), RLIMIT_AS, &old, nullptr), 0);
    std::size_t const sent = pcapFramesSoFar(pcap);
    doWrite(stateWith("sw2", 0));
    ASSERT_TRUE(waitFor([&] { return pcapFramesSoFar(pcap) == sent + 1; }, 10)) << cdpd.err();
    EXPECT_EQ(sysName(readPcap(pcap).back()), "sw2");
    cdpd.signal(SIGTERM);
    ASSERT_EQ(cdpd.wait(), 0) << cdpd.err();
    ASSERT_EQ(cdpd.err(), said + "cdpd: " + state + ": reloaded, 2 changes\n") << "against the last good state";
  }
  EXPECT_GT(failed, 3) << "reloads ran out before one went through";
  std::cout << failed << " margins ran out\n";
}

}  // namespace
