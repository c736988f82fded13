// cdpd under faults while it runs: its state file deleted, replaced by a directory or made
// unreadable, the watched directory removed, descriptors exhausted at start-up and later,
// SIGHUP storms. After each: no crash, the cause said once in words, and once the fault is
// gone a good state file is applied and sent at once.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "CdpdProcess.h"
#include "Sanitized.h"
#include "PcapFrames.h"

namespace {

namespace fs = std::filesystem;

/// Two ports, up, CDP on. Ethernet1's link code alternates between two up codes from one write
/// to the next, so that every applied state sends a frame on it at once; Ethernet2 is the
/// heartbeat script's.
std::string stateWith(std::string const& host, int linkCode) {
  return R"({"bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55"}, "sys/net/status": {"hostname": ")" + host +
         R"("}, "interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": )" +
         std::to_string(linkCode) + R"(, "forwardingModel": 4}, "Ethernet2": {"linkStatus": 2, "forwardingModel": 4}}},
         "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true, "Ethernet2": true}}})";
}

/// Flips Ethernet2 between two up codes every quarter second for a minute: a frame each time,
/// whatever becomes of the state file.
std::string heartbeat() {
  std::string s = "[";
  for (int i = 1; i <= 240; ++i) {
    s += std::string(i > 1 ? "," : "") + R"({"at": )" + std::to_string(i * 0.25) +
         R"(, "state": {"interface/status/eth/phy/all": {"intfStatus": {"Ethernet2": {"linkStatus": )" +
         (i % 2 ? "0" : "2") + "}}}}}";
  }
  return s + "]";
}

std::string tlvText(PcapFrame const& f, unsigned type) {
  for (std::size_t at = 26; at + 4 <= f.data.size();) {
    unsigned const t = f.data[at] << 8 | f.data[at + 1];
    std::size_t const len = f.data[at + 2] << 8 | f.data[at + 3];
    if (len < 4 || at + len > f.data.size()) break;
    if (t == type) return std::string(f.data.begin() + static_cast<long>(at + 4), f.data.begin() + static_cast<long>(at + len));
    at += len;
  }
  return {};
}

std::string sysName(PcapFrame const& f) { return tlvText(f, 20); }

/// User and system CPU time of process `pid` so far.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::size_t lines(std::string const& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

/// Runs the child as nobody, so that permissions hold; root reads any file.
void asNobody() {
  if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
}

/// Leaves the child only its standard streams and at most `n` descriptors in all; the hard
/// limit stays, so that the test can raise the soft one again.
std::function<void()> descriptorLimit(rlim_t n) {
  return [n] {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(125);
    lim.rlim_cur = n;
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(125);
  };
}

class CdpdFaults : public testing::Test {
 protected:
  CdpdFaults()
      : dir(fs::path(testing::TempDir()) /
            ("cdpd-faults-" + std::to_string(getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name())),
        state((dir / "watched" / "state.json").string()),
        pcap((dir / "out.pcap").string()) {
    fs::remove_all(dir);
    fs::create_directories(dir / "watched");
    for (auto const& d : {dir, dir / "watched"}) fs::permissions(d, fs::perms::all);
  }
  ~CdpdFaults() override {
    fs::permissions(dir, fs::perms::all);
    fs::remove_all(dir);
  }

  /// Writes the next good state: a new host name, and the other up code unless the write is
  /// not expected to apply.
  std::string doWriteGood(bool applies = true) {
    std::string const host = "sw" + std::to_string(++writes_);
    std::string const next = state + ".next";
    if (applies) upCode_ = upCode_ == 2 ? 0 : 2;
    std::ofstream(next) << stateWith(host, upCode_);
    fs::rename(next, state);  // as editors save
    return host;
  }
  std::vector<PcapFrame> framesOn(std::string const& port) const {
    std::vector<PcapFrame> out;
    if (pcapFramesSoFar(pcap) == 0) return out;  // not even a header yet
    for (PcapFrame& f : readPcap(pcap)) {
      if (tlvText(f, 3) == port) out.push_back(std::move(f));
    }
    return out;
  }
  /// Waits for Ethernet1's frame `n` and says whether it names `host`.
  ::testing::AssertionResult frameNames(std::size_t n, std::string const& host, CdpdProcess& cdpd) {
    if (!waitFor([&] { return framesOn("Ethernet1").size() >= n; }, 5)) {
      return ::testing::AssertionFailure() << "no frame " << n << "; stderr: " << cdpd.err();
    }
    auto const frames = framesOn("Ethernet1");
    if (frames.size() != n) return ::testing::AssertionFailure() << frames.size() << " frames, not " << n;
    if (sysName(frames.back()) != host) return ::testing::AssertionFailure() << "frame names " << sysName(frames.back());
    return ::testing::AssertionSuccess();
  }
  /// Whether the heartbeat's frames still go out.
  bool beating() const {
    std::size_t const now = framesOn("Ethernet2").size();
    return waitFor([&] { return framesOn("Ethernet2").size() >= now + 2; }, 3);
  }
  /// Waits for stderr to hold `n` lines.
  bool errLines(CdpdProcess& cdpd, std::size_t n) {
    return waitFor([&] { return lines(cdpd.err()) >= n; }, 5) && lines(cdpd.err()) == n;
  }

  fs::path const dir;
  std::string const state;
  std::string const pcap;
  int writes_ = 0;
  int upCode_ = 0;
};

TEST_F(CdpdFaults, StateFileDeletedMadeADirectoryOrUnreadableIsSaidOnceAndHealsWhenGood) {
  struct Fault {
    char const* name;
    std::function<void(std::string const&)> doBreak;
    bool seenByTheWatch;  // else a SIGHUP asks for the reload
    char const* words;
  };
  Fault const faults[] = {
      {"deleted", [](std::string const& p) { fs::remove(p); }, false, "No such file or directory"},
      {"a directory",
       [](std::string const& p) {
         fs::create_directory(p + ".dir");
         fs::remove(p);
         fs::rename(p + ".dir", p);
       },
       true, "directory"},
      {"unreadable", [](std::string const& p) { fs::permissions(p, fs::perms::none); }, false, "Permission denied"},
  };
  std::string host = doWriteGood();
  std::ofstream(dir / "beat.json") << heartbeat();
  CdpdProcess cdpd({"--state", state, "--pcap", pcap, "--script", (dir / "beat.json").string()}, dir, "cdpd", {}, asNobody);
  ASSERT_TRUE(frameNames(1, host, cdpd));
  std::size_t frames = 1, said = 0;
  for (Fault const& f : faults) {
    SCOPED_TRACE(f.name);
    f.doBreak(state);
    if (!f.seenByTheWatch) cdpd.signal(SIGHUP);
    ASSERT_TRUE(errLines(cdpd, ++said)) << cdpd.err();
    std::string const err = cdpd.err();
    std::string const line = err.substr(err.rfind('\n', err.size() - 2) + 1);
    EXPECT_EQ(line.rfind(state, 0), 0U) << line;
    EXPECT_NE(line.find(f.words), std::string::npos) << line;
    EXPECT_NE(line.find("(reload ignored; the last good state stays)"), std::string::npos) << line;
    EXPECT_TRUE(beating()) << "the last good state keeps sending";

    fs::remove_all(state);
    host = doWriteGood();
    ASSERT_TRUE(frameNames(++frames, host, cdpd)) << "a good file applies again";
    ASSERT_TRUE(errLines(cdpd, ++said)) << cdpd.err();
    // Two changes, or three when the heartbeat's code for Ethernet2 is dropped with the old contents.
    std::string const err2 = cdpd.err();
    std::string const last = err2.substr(err2.rfind('\n', err2.size() - 2) + 1);
    EXPECT_TRUE(last == "cdpd: " + state + ": reloaded, 2 changes\n" || last == "cdpd: " + state + ": reloaded, 3 changes\n")
        << last;
  }
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0);
}

TEST_F(CdpdFaults, WatchedDirectoryRemovedAndMadeAgainIsSaidAndWatchedAgain) {
  std::string host = doWriteGood();
  CdpdProcess cdpd({"--state", state, "--pcap", pcap}, dir);
  ASSERT_TRUE(frameNames(1, host, cdpd));
  std::string const watched = (dir / "watched").string();
  std::string const gone = "cdpd: " + watched +
                           ": the directory is gone; its file is watched again once it is back (SIGHUP still reloads)\n";
  std::string const back = "cdpd: " + watched + ": the directory is back\n";
  fs::remove_all(watched);
  ASSERT_TRUE(waitFor([&] { return cdpd.err() == gone; }, 5)) << cdpd.err();

  // A file in its place first: not a directory, nothing to watch yet, and no busy loop on it.
  std::ofstream(watched) << "not a directory";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(cpuSeconds(cdpd.pid()), 0.2) << "cdpd spins while a file stands where its directory was";
  fs::remove(watched);
  // Made again by a move into place, the state file written in it at once.
  std::string const outer = (dir / "outer").string();
  fs::create_directories(outer + "/watched");
  fs::permissions(outer, fs::perms::all);
  fs::rename(outer + "/watched", watched);
  host = doWriteGood();
  ASSERT_TRUE(frameNames(2, host, cdpd)) << "the file is seen again without a SIGHUP; " << cdpd.err();
  EXPECT_EQ(cdpd.err(), gone + back + "cdpd: " + state + ": reloaded, 2 changes\n");

  host = doWriteGood();
  ASSERT_TRUE(frameNames(3, host, cdpd)) << "and so are later writes";
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0);
}

TEST_F(CdpdFaults, DescriptorsExhaustedAtStartUpGiveOneLineAndAnExit) {
  if (sanitized()) GTEST_SKIP() << "not under the sanitizers, whose runtime needs descriptors of its own";
  doWriteGood();
  std::string const control = (dir / "control").string();
  // Raising the limit one at a time meets, in order, each step of start-up that needs a
  // descriptor of its own. Below 4 the dynamic loader finds none for the libraries.
  struct Run {
    char const* name;
    std::vector<std::string> args;
    std::vector<std::string> steps;
  };
  Run const runs[] = {
      {"virtual time", {"--virtual-time", "65"}, {"state file", "pcap file", "no watch", "running"}},
      {"and a control socket",
       {"--virtual-time", "65", "--control", control},
       {"state file", "signals", "pcap file", "no watch", "running"}},
  };
  for (Run const& run : runs) {
    SCOPED_TRACE(run.name);
    std::vector<std::string> met;
    for (rlim_t limit = 4; limit <= 16 && (met.empty() || met.back() != "running"); ++limit) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      std::string const tooMany =
          "Too many open files (at most " + std::to_string(limit) + " open files are allowed: ulimit -n)\n";
      // Once with no output file, once with someone's file in its place.
      for (bool const there : {false, true}) {
        fs::remove(pcap);
        if (there) std::ofstream(pcap) << "someone's file";
        std::vector<std::string> args{"--state", state, "--pcap", pcap};
        args.insert(args.end(), run.args.begin(), run.args.end());
        CdpdProcess cdpd(args, dir, "cdpd", {}, descriptorLimit(limit));
        int const status = cdpd.wait();
        std::string const err = cdpd.err();
        std::string step = "unexpected: exit " + std::to_string(status) + ": " + err;
        if (status == 0 && err.empty()) {
          step = "running";
        } else if (status == 0 && err == "cdpd: not watching " + state + " for changes (inotify_init1: " +
                                              "Too many open files); trying again, SIGHUP still reloads\n") {
          step = "no watch";
        } else if (status == 1 && lines(err) == 1 && err.ends_with(tooMany)) {
          if (err.starts_with(state + ":1:1: cannot read: ")) step = "state file";
          if (err.starts_with("cdpd: cannot set up signal handling: ")) step = "signals";
          if (err.starts_with("cdpd: " + pcap + ": cannot write: ")) step = "pcap file";
        }
        if (status == 0) {
          EXPECT_EQ(framesOn("Ethernet1").size(), 3U);
          EXPECT_EQ(framesOn("Ethernet2").size(), 3U);
        } else if (there) {
          std::ifstream in(pcap);
          EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "someone's file")
              << "another's file is left as it was";
        } else {
          EXPECT_FALSE(fs::exists(pcap)) << "no output file left behind: " << err;
        }
        if (!there && (met.empty() || met.back() != step)) met.push_back(step);
      }
    }
    EXPECT_EQ(met, run.steps);
  }
}

TEST_F(CdpdFaults, AWatchThatCouldNotBeSetUpIsTriedAgainOnceDescriptorsFreeUp) {
  if (sanitized()) GTEST_SKIP() << "not under the sanitizers, whose runtime needs descriptors of its own";
  std::string const noWatch =
      "cdpd: not watching " + state + " for changes (inotify_init1: Too many open files); trying again, SIGHUP still reloads\n";
  std::string const unread = state + ":1:1: cannot read: Too many open files (reload ignored; the last good state stays)\n";
  std::string const back = "cdpd: watching " + state + " for changes again\n";
  std::string const reloaded = "cdpd: " + state + ": reloaded, 2 changes\n";
  for (bool const atSighup : {false, true}) {
    SCOPED_TRACE(atSighup ? "tried again at a SIGHUP" : "tried again by itself");
    std::string host = doWriteGood();
    // The lowest limit it runs under leaves none for the watch.
    std::unique_ptr<CdpdProcess> cdpd;
    for (rlim_t limit = 4; limit <= 16 && !cdpd; ++limit) {
      std::string const name = atSighup ? "sighup" : "timer";
      fs::remove(dir / (name + ".err"));  // the last run's words are not this one's
      auto c = std::make_unique<CdpdProcess>(std::vector<std::string>{"--state", state, "--pcap", pcap}, dir, name,
                                             std::vector<std::string>{}, descriptorLimit(limit));
      waitFor([&] { return c->wait(0) >= 0 || c->err().find("not watching") != std::string::npos; }, 5);
      if (c->wait(0) < 0) cdpd = std::move(c);
    }
    ASSERT_TRUE(cdpd);
    ASSERT_EQ(cdpd->err(), noWatch);
    ASSERT_TRUE(frameNames(1, host, *cdpd));

    // Still short: a write goes unseen, a SIGHUP finds no descriptor to read it with either,
    // and the failed retries of the watch say nothing.
    host = doWriteGood();
    cdpd->signal(SIGHUP);
    ASSERT_TRUE(waitFor([&] { return cdpd->err() == noWatch + unread; }, 5)) << cdpd->err();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the first retry, 2 s before the next
    EXPECT_EQ(framesOn("Ethernet1").size(), 1U) << "nothing watches the file";
    EXPECT_EQ(cdpd->err(), noWatch + unread);

    // Descriptors free up: the watch comes back, says so once, and the file written while
    // nobody watched is read. At a SIGHUP the watch is back before that reload reads the file.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    ASSERT_EQ(prlimit(cdpd->pid(), RLIMIT_NOFILE, &old, nullptr), 0);
    if (atSighup) cdpd->signal(SIGHUP);
    ASSERT_TRUE(waitFor([&] { return cdpd->err().find(back) != std::string::npos; }, 20)) << cdpd->err();
    ASSERT_TRUE(frameNames(2, host, *cdpd));
    EXPECT_EQ(cdpd->err(), noWatch + unread + back + reloaded);
    host = doWriteGood();
    ASSERT_TRUE(frameNames(3, host, *cdpd)) << "and later writes are seen without a SIGHUP";
    EXPECT_EQ(cdpd->err(), noWatch + unread + back + reloaded + reloaded);
    cdpd->signal(SIGTERM);
    EXPECT_EQ(cdpd->wait(), 0);
  }
}

TEST_F(CdpdFaults, DescriptorsExhaustedWhileRunningFailReloadsUntilTheyFreeUp) {
  if (sanitized()) GTEST_SKIP() << "not under the sanitizers, whose runtime needs descriptors of its own";
  std::string host = doWriteGood();
  std::ofstream(dir / "beat.json") << heartbeat();
  CdpdProcess cdpd({"--state", state, "--pcap", pcap, "--script", (dir / "beat.json").string()}, dir);
  ASSERT_TRUE(frameNames(1, host, cdpd));
  // Below the lowest free descriptor nothing more can be opened; those open stay usable.
  std::set<int> used;
  for (auto const& e : fs::directory_iterator("/proc/" + std::to_string(cdpd.pid()) + "/fd")) {
    used.insert(std::stoi(e.path().filename().string()));
  }
  int lowestFree = 0;
  while (used.count(lowestFree)) ++lowestFree;
  rlimit low{static_cast<rlim_t>(lowestFree), 0}, old{};
  ASSERT_EQ(prlimit(cdpd.pid(), RLIMIT_NOFILE, nullptr, &old), 0);
  low.rlim_max = old.rlim_max;
  ASSERT_EQ(prlimit(cdpd.pid(), RLIMIT_NOFILE, &low, nullptr), 0);

  doWriteGood(false);
  ASSERT_TRUE(errLines(cdpd, 1)) << cdpd.err();
  EXPECT_NE(cdpd.err().find("Too many open files"), std::string::npos) << cdpd.err();
  EXPECT_NE(cdpd.err().find("(reload ignored; the last good state stays)"), std::string::npos) << cdpd.err();
  EXPECT_TRUE(beating()) << "sending needs no new descriptor";

  ASSERT_EQ(prlimit(cdpd.pid(), RLIMIT_NOFILE, &old, nullptr), 0);
  host = doWriteGood();
  ASSERT_TRUE(frameNames(2, host, cdpd)) << "descriptors free: the next write applies";
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0);
}

TEST_F(CdpdFaults, SighupStormsLeaveItAnsweringAndTheLastWriteApplied) {
  std::string host = doWriteGood();
  CdpdProcess cdpd({"--state", state, "--pcap", pcap}, dir);
  ASSERT_TRUE(frameNames(1, host, cdpd));
  for (int i = 0; i < 3000; ++i) {
    cdpd.signal(SIGHUP);
    if (i % 1000 == 999) host = doWriteGood();  // files change under the storm
  }
  // Each applied state sends once; reloads of the same state send nothing.
  ASSERT_TRUE(waitFor([&] { return framesOn("Ethernet1").size() >= 2; }, 5)) << cdpd.err();
  // Writes under the storm may be read together: a link code none of them had sends for sure.
  host = "after-the-storm";
  std::ofstream(state + ".next") << stateWith(host, 3);
  fs::rename(state + ".next", state);
  ASSERT_TRUE(waitFor([&] {
    auto const f = framesOn("Ethernet1");
    return !f.empty() && sysName(f.back()) == host;
  }, 5)) << "the storm is over: a write applies at once; " << cdpd.err();
  std::string const err = cdpd.err();
  EXPECT_EQ(err.find("ignored"), std::string::npos) << err;
  EXPECT_EQ(cdpd.wait(0.5), -1) << "still running";
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0) << err;
}

}  // namespace

/// What /proc says of process `pid`: `file` ("status", "maps"), whole.
std::string procText(pid_t pid, char const* file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Whether process `pid` blocks `signal`.
bool blocks(pid_t pid, int signal) {
  std::string const status = procText(pid, "status");
  std::size_t const at = status.find("SigBlk:");
  if (at == std::string::npos) return false;
  return ((std::stoull(status.substr(at + 7), nullptr, 16) >> (signal - 1)) & 1U) != 0;
}

TEST_F(CdpdFaults, SighupsWhileTheStateIsFirstReadReloadInsteadOfEndingIt) {
  // Large enough that reading it leaves time for signals to land.
  std::string big = R"({"interface/status/eth/phy/all": {"intfStatus": {)";
  for (int i = 1; i <= 20000; ++i) {
    big += (i > 1 ? "," : "") + std::string(R"("Ethernet)") + std::to_string(i) + R"(": {"linkStatus": 2, "forwardingModel": 4})";
  }
  big += R"(}}, "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true}}})";
  std::ofstream(state) << big;
  CdpdProcess cdpd({"--state", state, "--pcap", pcap}, dir);
  // Before its own code runs nothing can hold a signal: the storm starts once SIGHUP is held,
  // which must be before the state is read, so before the plug-in is loaded.
  ASSERT_TRUE(waitFor([&] { return blocks(cdpd.pid(), SIGHUP) || cdpd.wait(0) >= 0; }, 10)) << cdpd.err();
  EXPECT_EQ(procText(cdpd.pid(), "maps").find("libcdpagent"), std::string::npos)
      << "SIGHUP is held only once the state has been read";
  int sent = 0;
  waitFor([&] {
    if (cdpd.wait(0) >= 0) return true;
    cdpd.signal(SIGHUP);
    ++sent;
    return pcapFramesSoFar(pcap) > 0;
  }, 10);
  EXPECT_EQ(cdpd.wait(0.3), -1) << "ended after " << sent << " SIGHUPs; " << cdpd.err();
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0) << cdpd.err();
}

TEST_F(CdpdFaults, AStateFileThatIsALinkIsReloadedWhenWhatItLeadsToChanges) {
  fs::create_directories(dir / "real" / "v1");
  fs::create_directories(dir / "real" / "v2");
  auto const writeTo = [&](fs::path const& file, std::string const& host, int code) {
    std::ofstream(file.string() + ".next") << stateWith(host, code);
    fs::rename(file.string() + ".next", file);
  };
  writeTo(dir / "real" / "v1" / "state.json", "sw1", 2);
  fs::create_directory_symlink("v1", dir / "real" / "current");
  fs::create_symlink(dir / "real" / "current" / "state.json", state);
  CdpdProcess cdpd({"--state", state, "--pcap", pcap}, dir);
  ASSERT_TRUE(frameNames(1, "sw1", cdpd));
  writeTo(dir / "real" / "v1" / "state.json", "sw2", 0);  // saved as editors do, where the link leads
  ASSERT_TRUE(frameNames(2, "sw2", cdpd)) << "the edit of the target is seen";
  std::ofstream(dir / "real" / "v1" / "state.json") << stateWith("sw3", 2);  // written in place
  ASSERT_TRUE(frameNames(3, "sw3", cdpd));
  // A link pointed elsewhere at once, as configuration managers swap versions.
  writeTo(dir / "real" / "v2" / "state.json", "sw4", 0);
  fs::create_directory_symlink("v2", dir / "real" / "next");
  fs::rename(dir / "real" / "next", dir / "real" / "current");
  fs::remove_all(dir / "real" / "v1");
  ASSERT_TRUE(frameNames(4, "sw4", cdpd)) << "the new version is read";
  writeTo(dir / "real" / "v2" / "state.json", "sw5", 2);
  ASSERT_TRUE(frameNames(5, "sw5", cdpd)) << "and followed from then on";
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0) << cdpd.err();
}

TEST_F(CdpdFaults, APcapFifoWithoutAReaderIsWaitedForAndAStopSignalStillEndsTheWait) {
  std::ofstream(state) << stateWith("sw1", 2);
  std::string const fifo = (dir / "frames.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string const waiting = "cdpd: " + fifo + ": waiting for a reader of the FIFO\n";
  {
    CdpdProcess cdpd({"--state", state, "--pcap", fifo}, dir, "unread");
    ASSERT_TRUE(waitFor([&] { return cdpd.err() == waiting; }, 5)) << cdpd.err();
    cdpd.signal(SIGTERM);
    EXPECT_EQ(cdpd.wait(2), 0) << "SIGTERM ends the wait; " << cdpd.err();
  }
  CdpdProcess cdpd({"--state", state, "--pcap", fifo}, dir, "read");
  ASSERT_TRUE(waitFor([&] { return cdpd.err() == waiting; }, 5)) << cdpd.err();
  int const reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string got;
  waitFor([&] {
    char buffer[4096];
    ssize_t const n = read(reader, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    return got.size() >= 24 + 16;
  }, 5);
  close(reader);
  ASSERT_GE(got.size(), 24U + 16U) << "no frame came through the FIFO; " << cdpd.err();
  EXPECT_EQ(got.substr(0, 4), std::string("\xd4\xc3\xb2\xa1", 4)) << "a pcap file header first";
  cdpd.signal(SIGTERM);
  EXPECT_GE(cdpd.wait(), 0);
}
