// What systemd is told, read from a notification socket of the test's own: by the notifier on a
// loop of the test, and by a real cdpd through start-up, `cdpd reload` and a stop.
#include "host/ServiceNotifier.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CdpdProcess.h"
#include "orba/ActivityManagerConfig.h"
#include "orba/EventLoop.h"

namespace {

using host::ServiceNotifier;

/// A datagram socket standing for systemd's notification socket, named by NOTIFY_SOCKET while
/// it lives.
class NotifySocket {
 public:
  explicit NotifySocket(std::filesystem::path path) : path_(std::move(path)) {
    // bind() fails on a path that exists, so a socket left by an earlier run has to go first.
    std::filesystem::remove(path_);
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Zeroed first, and the copy leaves out the last byte, so the path stays terminated.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    path_.string().copy(a.sun_path, sizeof a.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Set after bind(), so whoever reads the variable finds a socket ready to receive. Processes
    // started from now on inherit it.
    setenv("NOTIFY_SOCKET", path_.c_str(), 1);
  }
  ~NotifySocket() {
    unsetenv("NOTIFY_SOCKET");
    close(fd_);
    std::filesystem::remove(path_);
  }

  /// Every message that arrives within `seconds`.
  std::vector<std::string> messages(double seconds) const {
    // Waits the full time even when messages have come, so an empty result means silence for that
    // long.
    std::vector<std::string> out;
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      // Rounds down to whole milliseconds, and less than one left counts as the end.
      auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return out;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
      char buf[4096];
      // Each recv() takes one datagram, so messages stay separate however many are queued.
      ssize_t const n = recv(fd_, buf, sizeof buf, 0);
      if (n > 0) out.emplace_back(buf, static_cast<std::size_t>(n));
    }
  }
  /// Messages until one equals `last` or `seconds` pass.
  std::vector<std::string> messagesUntil(std::string const& last, double seconds) const {
    std::vector<std::string> out;
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Collects in slices of 0.05 s and looks at the newest message after each, which returns soon
    // after `last` comes instead of using up all of `seconds`.
    while (std::chrono::steady_clock::now() < end && (out.empty() || out.back() != last)) {
      for (std::string& m : messages(0.05)) out.push_back(std::move(m));
    }
    return out;
  }

 private:
  std::filesystem::path const path_;
  int fd_ = -1;
};

std::filesystem::path tempPath(std::string const& name) {
  return std::filesystem::path(testing::TempDir()) / (name + "-" + std::to_string(getpid()));
}

TEST(ServiceNotifier, readyWithItsStatusThenOnlyChangesAndTheWatchdogFromTheLoop) {
  // Real time, because keep-alives are timed against waits on a real socket.
  Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::real);
  NotifySocket const systemd(tempPath("notify"));
  // 100000 µs is 0.1 s, and a ping is due at half of it, every 0.05 s. That makes about six in 0.3
  // s; four are asked for, to allow for a busy machine.
  setenv("WATCHDOG_USEC", "100000", 1);
  // A value inherited from the test's own surroundings must not decide whether the watchdog runs.
  unsetenv("WATCHDOG_PID");
  {
    Orba::EventLoop loop;
    std::string status = "sending on 1 of 2 interfaces; eth2: link down";
    // The status is a callback reading the local string by reference, so changing the string later
    // changes what is reported.
    ServiceNotifier notifier(loop, [&] { return status; });
    notifier.doReady();
    loop.run(loop.clock()->now() + 0.3);
    std::vector<std::string> said = systemd.messages(0.1);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), "READY=1\nSTATUS=sending on 1 of 2 interfaces; eth2: link down");
    std::size_t const pings = std::count(said.begin(), said.end(), "WATCHDOG=1");
    EXPECT_GE(pings, 4U) << "twice per 0.1 s for 0.3 s";
    // All messages but the first must be pings, which leaves no place for a repeated STATUS.
    EXPECT_EQ(pings, said.size() - 1) << "an unchanged status is not said again";

    status = "sending on 2 of 2 interfaces";
    // Nothing is called on the notifier here: a short run of the loop must notice the changed text
    // by itself and send it once.
    loop.run(loop.clock()->now() + 0.01);
    said = systemd.messages(0.1);
    EXPECT_EQ(std::count(said.begin(), said.end(), "STATUS=sending on 2 of 2 interfaces"), 1);

    // These three must send at once, as the loop does not run between them and the reading. READY
    // repeats the status although it has not changed.
    notifier.doReloading();
    notifier.doReady();
    notifier.doStopping();
    said = systemd.messages(0.1);
    std::erase(said, "WATCHDOG=1");
    EXPECT_EQ(said, (std::vector<std::string>{"RELOADING=1\nSTATUS=reloading",
                                              "READY=1\nSTATUS=sending on 2 of 2 interfaces",
                                              "STOPPING=1\nSTATUS=stopping"}));
  }
  // The environment belongs to the whole process, so the setting would reach later tests.
  unsetenv("WATCHDOG_USEC");
}

TEST(ServiceNotifier, aStuckLoopSendsNoKeepAlive) {
  Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::real);
  NotifySocket const systemd(tempPath("notify-stuck"));
  setenv("WATCHDOG_USEC", "50000", 1);
  {
    Orba::EventLoop loop;
    ServiceNotifier notifier(loop, [] { return std::string("x"); });
    loop.run(loop.clock()->now() + 0.01);
    // Drains what the loop sent while it ran, so that the later check sees new messages alone.
    systemd.messages(0.05);
    // 200 ms is four times the watchdog's 50 ms. A ping sent from a thread or timer outside the
    // loop would show here and hide a hang from systemd.
    usleep(200000);  // the loop does not turn
    EXPECT_TRUE(systemd.messages(0.05).empty());
  }
  unsetenv("WATCHDOG_USEC");
}

TEST(ServiceNotifier, withoutAServiceManagerNothingIsSentOrAsked) {
  // The variable's absence is what marks a process that no service manager is listening to.
  unsetenv("NOTIFY_SOCKET");
  Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::real);
  Orba::EventLoop loop;
  int asked = 0;
  ServiceNotifier notifier(loop, [&] {
    ++asked;
    return std::string("x");
  });
  loop.run(loop.clock()->now() + 0.01);
  // The status callback is not run either, so its cost is spared when nobody would receive the
  // text.
  EXPECT_EQ(asked, 0);
}

TEST(ServiceNotifier, statusLineSaysHowManySendAndTheFirstThatDoesNot) {
  EXPECT_EQ(ServiceNotifier::sendingText(0, 0), "no interface to announce on yet");
  EXPECT_EQ(ServiceNotifier::sendingText(2, 2), "sending on 2 of 2 interfaces");
  // The number in brackets leaves out the interface already named: 3 of 4 has one idle and no
  // suffix, while 1 of 4 has three idle, one named and 2 more.
  EXPECT_EQ(ServiceNotifier::sendingText(3, 4, "eth2", "link down"), "sending on 3 of 4 interfaces; eth2: link down");
  EXPECT_EQ(ServiceNotifier::sendingText(1, 4, "eth2", "link down"),
            "sending on 1 of 4 interfaces; eth2: link down (and 2 more)");
}

/// `cdpd reload ARGS`: its exit status and what it said.
std::pair<int, std::string> reload(std::vector<std::string> const& args, std::filesystem::path const& dir) {
  std::vector<std::string> all = {"reload"};
  all.insert(all.end(), args.begin(), args.end());
  CdpdProcess cmd(all, dir, "reload");
  // Braces evaluate from left to right, so the process has ended before its output is read.
  return {cmd.wait(), cmd.err()};
}

TEST(ServiceNotifier, cdpdIsReadyReloadsByCdpdReloadAndSaysItStops) {
  std::filesystem::path const dir = tempPath("cdpd-notify");
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "state.json") << R"({"sys/net/status": {"hostname": "sw1"}})";
  // Made before cdpd starts, so that the child inherits NOTIFY_SOCKET and its first message finds
  // the socket bound.
  NotifySocket const systemd(dir / "notify");
  CdpdProcess cdpd({"--state", (dir / "state.json").string(), "--pcap", (dir / "out.pcap").string()}, dir);
  std::vector<std::string> said = systemd.messagesUntil("READY=1\nSTATUS=writing frames into a pcap file", 10);
  ASSERT_FALSE(said.empty()) << cdpd.err();
  EXPECT_EQ(said.back(), "READY=1\nSTATUS=writing frames into a pcap file") << cdpd.err();

  // The running cdpd keeps the environment it started with and goes on notifying; the change
  // reaches the reload commands started below.
  unsetenv("NOTIFY_SOCKET");  // as for systemd's ExecReload
  EXPECT_EQ(reload({std::to_string(cdpd.pid())}, dir), std::make_pair(0, std::string()));
  said = systemd.messagesUntil("READY=1\nSTATUS=writing frames into a pcap file", 5);
  // Exactly RELOADING and then READY: the reload command adds no message of its own, and reading
  // up to READY shows that the reload was finished.
  ASSERT_EQ(said.size(), 2U);
  EXPECT_EQ(said.front(), "RELOADING=1\nSTATUS=reloading");

  // With no argument, the reload command has to find the process id in this variable.
  setenv("MAINPID", std::to_string(cdpd.pid()).c_str(), 1);
  EXPECT_EQ(reload({}, dir).first, 0) << "the main process as systemd names it";
  unsetenv("MAINPID");
  EXPECT_EQ(systemd.messagesUntil("READY=1\nSTATUS=writing frames into a pcap file", 5).size(), 2U);

  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0) << cdpd.err();
  // The message waits in the test's socket, so it can be read after cdpd has exited.
  EXPECT_EQ(systemd.messages(0.1), std::vector<std::string>{"STOPPING=1\nSTATUS=stopping"});
}

TEST(ServiceNotifier, cdpdReloadSignalsNothingButACdpd) {
  std::filesystem::path const dir = tempPath("cdpd-reload");
  std::filesystem::create_directories(dir);
  // An inherited MAINPID would give the case without arguments a process to signal.
  unsetenv("MAINPID");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string said;
  };
  std::string const usage = "usage: cdpd reload [PID] (default: $MAINPID, as systemd sets it for ExecReload)\n";
  // The test's own process serves as one that exists but is not cdpd; a signal sent to it by
  // mistake would hit the test run itself.
  std::string const self = std::to_string(getpid());
  // Status 2 is for arguments that name no single process, 1 for a well-formed id that is not a
  // running cdpd. "-5" must be refused because kill() takes a negative number as a process group,
  // and 999999999 is above the highest id Linux gives out.
  Case const cases[] = {
      {{}, 2, "cdpd reload: no process given; " + usage},
      {{"12x"}, 2, "cdpd reload: \"12x\" is no process id; " + usage},
      {{"-5"}, 2, "cdpd reload: \"-5\" is no process id; " + usage},
      {{"1", "2"}, 2, "cdpd reload: " + usage},
      {{self}, 1, "cdpd reload: process " + self + " is not cdpd but cdp_host_tests\n"},
      {{"999999999"}, 1, "cdpd reload: process 999999999 does not exist\n"},
  };
  for (Case const& c : cases) EXPECT_EQ(reload(c.args, dir), std::make_pair(c.status, c.said));
}

}  // namespace
