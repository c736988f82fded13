// The control socket in this process, on a real-time loop: every descriptor in use, the group
// that may ask, and the report built over several turns for all who ask.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AgentOnState.h"
#include "host/control/ControlServer.h"
#include "host/control/StatusReport.h"

namespace {

namespace fs = std::filesystem;
using host::ControlServer;
using host::Json;

// Server and clients share one thread here, so a client gets its answer only while the test runs
// the loop. The request is sent first, then `answerOn` or `loop.run` lets the server see it.
class ControlServerTest : public testing::Test {
 protected:
  // The path holds the process id and the line of the running test, so tests running at once do
  // not meet on one socket. What an earlier process of the same id left there is removed first.
  // `ctl` is built from `dir`, so `dir` must stay declared before it.
  ControlServerTest()
      : dir(fs::path(testing::TempDir()) /
            ("cs-" + std::to_string(getpid()) + "-" +
             std::to_string(testing::UnitTest::GetInstance()->current_test_info()->line()))),
        ctl((dir / "ctl").string()) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~ControlServerTest() override { fs::remove_all(dir); }

  /// A client connected to the socket, its request sent.
  int ask(std::string const& line = "status") const {
    // Non-blocking, because a blocking `recv` in `answerOn` would stop the very thread that has to
    // run the server.
    return ask(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0), line);
  }
  // The server must be listening already, but need not have accepted: the kernel queues the
  // connection and holds the request until the loop runs.
  int ask(int fd, std::string const& line = "status") const {
    std::string const request = line + "\n";
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, ctl.c_str(), sizeof a.sun_path - 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr const*>(&a), sizeof a), 0) << std::strerror(errno);
    EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    return fd;
  }
  /// Runs the loop until `fd` is closed by the server (at most `seconds`): what it sent.
  std::string answerOn(int fd, double seconds = 5) {
    std::string got;
    double const end = agent.clock->now() + seconds;
    // Reads what has arrived, and only when nothing waits gives the loop 5 ms to produce more. A
    // `recv` of 0 is the server closing, which ends the answer. When the time is up the part
    // received so far is returned without a failure, so the caller's own checks must notice it.
    // The descriptor is closed either way and must not be used again.
    for (;;) {
      char buf[65536];
      ssize_t const n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        got.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0 || agent.clock->now() > end) break;
      loop.run(agent.clock->now() + 0.005);
    }
    close(fd);
    return got;
  }

  AgentOnState agent{Orba::Clock::Mode::real};
  Orba::EventLoop loop;
  fs::path const dir;
  std::string const ctl;
};

/// Fires 2 ms after it is made and notes whether `fd` had any of its answer by then.
class Probe : public Orba::Clock::NotifieeConst {
 public:
  Probe(Orba::Ptr<Orba::Clock> const& clock, int fd) : fd_(fd) {
    notifierIs(clock);
    hasNotificationActiveIs(true);
    timeMinIs(clock->now() + 0.002);
  }
  void onTime() override {
    char byte = 0;
    fired = true;
    // Peeking leaves the byte in the socket, so the `answerOn` that follows still gets the whole
    // answer.
    answerStarted = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }
  bool fired = false;
  bool answerStarted = false;

 private:
  // Private, so a Probe cannot stand on the stack: it is made with `new` and held by an
  // `Orba::Ptr`.
  ~Probe() override = default;
  int const fd_;
};

/// Every descriptor of the process taken (the limit lowered to what is open), until released.
class DescriptorsExhausted {
 public:
  // Lowering the soft limit keeps the number of opens small. With 9 as the highest descriptor the
  // limit becomes 25, so /dev/null is opened until number 24 is taken and the next open fails with
  // EMFILE. Gaps below the highest are filled too, as open takes the lowest free number.
  DescriptorsExhausted() {
    getrlimit(RLIMIT_NOFILE, &old_);
    int highest = 0;
    for (auto const& e : fs::directory_iterator("/proc/self/fd")) highest = std::max(highest, std::stoi(e.path().filename()));
    rlimit low = old_;
    low.rlim_cur = static_cast<rlim_t>(highest + 16);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
    EXPECT_EQ(errno, EMFILE);
  }
  ~DescriptorsExhausted() {
    for (int fd : held_) close(fd);
    setrlimit(RLIMIT_NOFILE, &old_);
  }

 private:
  rlimit old_{};
  std::vector<int> held_;
};

TEST_F(ControlServerTest, withEveryDescriptorInUseAClientIsRefusedAndTheLoopStaysIdle) {
  ControlServer server(loop, ctl, [] { return nullptr; }, "no-such-group");
  U64 turns = 0;
  {
    // Waits in the backlog; asked before the table fills, as the sanitizers' own checks need
    // a descriptor the first time they meet a type.
    int const refused = ask(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The end time is fixed before the table is filled, so the time spent filling it comes out of
    // the 0.3 s.
    double const until = agent.clock->now() + 0.3;
    DescriptorsExhausted const full;
    U64 const before = loop.turns();
    loop.run(until);
    turns = loop.turns() - before;
    EXPECT_EQ(server.refused(), 1U);
    timeval const second{1, 0};
    // This client blocks, unlike those `ask` makes by itself; the timeout turns a server that does
    // not close it into a failed check instead of a hang.
    setsockopt(refused, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
    char byte = 0;
    ssize_t const n = recv(refused, &byte, 1, 0);
    // Closing a Unix socket with the request still unread shows at the other end as ECONNRESET,
    // after reading it as an end of file; both mean no answer was sent.
    EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << "closed unanswered: " << n << " " << std::strerror(errno);
    close(refused);
  }
  // A listening socket with a client waiting stays readable, so a loop that merely failed to
  // accept would wake again at once, far more than 20 times.
  EXPECT_LT(turns, 20U) << "the loop woke " << turns << " times in 0.3 s with nothing to do";
  // `full` went with the block above, so descriptors are free again. The server is given a null
  // agent, hence the empty list of interfaces.
  EXPECT_EQ(Json::parse(answerOn(ask()))["interfaces"], Json::array()) << "served again once descriptors are free";
  EXPECT_EQ(server.refused(), 1U);
}

TEST_F(ControlServerTest, theSocketIsTheGroupsWhenItExistsElseTheOwnersAlone) {
  // The process's own group, since a file may be given to that one without being root. Name and
  // number are copied out because a later group lookup may overwrite what `g` points to.
  group const* g = getgrgid(getegid());
  ASSERT_TRUE(g);
  std::string const name = g->gr_name;
  gid_t const gid = g->gr_gid;
  struct stat st {};
  {
    // The block ends this server before the next one takes the same path.
    ControlServer server(loop, ctl, [] { return nullptr; }, name);
    ASSERT_EQ(lstat(ctl.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660U);
    EXPECT_EQ(st.st_gid, gid);
  }
  ControlServer server(loop, ctl, [] { return nullptr; }, "no-such-group");
  ASSERT_EQ(lstat(ctl.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
}

TEST_F(ControlServerTest, aLargeReportIsBuiltOverSeveralTurnsAndSharedByThoseAsking) {
  agent.patch(Json::parse(R"({"bridging/config": {"bridgeMacAddr": "00:1c:73:00:00:01"},
    "sys/net/status": {"hostname": "leaf1", "domainName": ""}})"));
  agent.addSending("Ethernet", 3000);
  agent.start();
  ControlServer server(loop, ctl, [this] { return agent.agent.ptr(); });
  std::vector<int> asking;
  // All four ask before the loop turns, so they are waiting together when the build begins and are
  // given the same report.
  for (int i = 0; i < 4; ++i) asking.push_back(ask());
  loop.run(agent.clock->now() + 0.001);  // the build begun
  // A timer due while the report is built, as a frame would be: it fires before the report is
  // done, so before its first byte is written.
  Orba::Ptr<Probe> const frame = new Probe(agent.clock, asking[0]);
  U64 const before = loop.turns();
  std::string const first = answerOn(asking[0]);
  U64 const turns = loop.turns() - before;
  EXPECT_GT(turns, 3U) << "3000 rows take longer than one slice";
  EXPECT_TRUE(frame->fired);
  EXPECT_FALSE(frame->answerStarted) << "a timer due during the build waited for its end";
  Json const report = Json::parse(first);
  EXPECT_EQ(report["interfaces"].size(), 3000U);
  // The order is by number: compared as plain text, Ethernet999 would come last.
  EXPECT_EQ(report["interfaces"][2999]["name"], "Ethernet3000");
  // Equal to the byte, the time included. `EXPECT_TRUE` keeps a failure from printing two reports
  // of 3000 rows.
  for (std::size_t i = 1; i < asking.size(); ++i) EXPECT_TRUE(answerOn(asking[i]) == first) << "one report for all";
  // Asked while one is being built: the next report, begun after the question.
  int const early = ask();
  loop.run(agent.clock->now() + 0.001);
  int const late = ask();
  std::string const earlyAnswer = answerOn(early);
  std::string const lateAnswer = answerOn(late);
  // `early` had its build begun by the 1 ms run, so `late` cannot join it and gets a report with a
  // later time.
  EXPECT_LT(Json::parse(earlyAnswer)["time"].get<double>(), Json::parse(lateAnswer)["time"].get<double>());
  EXPECT_EQ(server.clients(), 0U);
}

TEST_F(ControlServerTest, otherRequestsAndWhatIsAddedToTheRowsComeFromWhoeverServes) {
  agent.addSending("Ethernet", 300);
  agent.start();
  ControlServer server(loop, ctl, [this] { return agent.agent.ptr(); });
  server.answerIs("neighbors", [] { return std::string(R"({"neighbors": []})"); });
  server.statusRowAdditionIs([](Json& row) { row["neighborCounters"] = {{"of", row["name"]}}; });
  // The handler's text has no newline; the server ends the answer with one.
  EXPECT_EQ(answerOn(ask("neighbors")), "{\"neighbors\": []}\n");
  Json const report = Json::parse(answerOn(ask()));
  ASSERT_EQ(report["interfaces"].size(), 300U);
  for (Json const& row : report["interfaces"]) EXPECT_EQ(row["neighborCounters"]["of"], row["name"]);
  // The error names the request as it was sent, then the built-in "status" and what `answerIs`
  // added.
  Json const unknown = Json::parse(answerOn(ask("neighbours")));
  EXPECT_EQ(unknown["error"], R"(unknown request "neighbours"; the requests are "status", "neighbors")");
}

TEST_F(ControlServerTest, anAnswerThatCannotBeMadeIsAnErrorForItsClientsAlone) {
  agent.addSending("Ethernet", 3);
  agent.start();
  ControlServer server(loop, ctl, [this] { return agent.agent.ptr(); });
  server.answerIs("neighbors", []() -> std::string { throw std::bad_alloc(); });
  bool fail = true;
  // `fail` is held by reference, so clearing it below mends the same server without setting the
  // function again.
  server.statusRowAdditionIs([&fail](Json& row) {
    if (fail) throw std::runtime_error("row \xff");
    row["added"] = true;
  });
  Json const neighbors = Json::parse(answerOn(ask("neighbors")));
  EXPECT_EQ(neighbors["error"], "cannot answer \"neighbors\": std::bad_alloc");
  int const first = ask(), second = ask();
  Json const failed = Json::parse(answerOn(first));
  // The byte 0xff is not UTF-8 and would make the error itself unreadable as JSON, so it arrives
  // as the replacement character, U+FFFD.
  EXPECT_EQ(failed["error"], "cannot answer \"status\": row \xef\xbf\xbd");
  EXPECT_EQ(Json::parse(answerOn(second)), failed) << "all who asked share the failed report";
  fail = false;
  // A failed report is not kept: the next question starts a new build.
  Json const report = Json::parse(answerOn(ask()));
  ASSERT_EQ(report["interfaces"].size(), 3U) << "built anew";
  EXPECT_EQ(report["interfaces"][0]["added"], true);
}

}  // namespace
