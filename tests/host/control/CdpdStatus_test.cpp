// `cdpd status` end to end: the table in virtual time, the control socket of a running cdpd,
// a second cdpd on the same socket, and clients that misbehave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "CdpdProcess.h"
#include "PcapFrames.h"
#include "host/json/Json.h"

namespace {

// The TLV type whose text names the sending interface; the captured frame is matched to Ethernet1
// by it.
constexpr unsigned portIdTlv = 3;

/// The rows of each table in `text`, by time, then by interface: its cells by column name,
/// cut where the header's names start (the columns hold ASCII here, and
/// right-aligned numbers no wider than their names).
using Row = std::map<std::string, std::string>;
using Tables = std::map<std::string, std::map<std::string, Row>>;
// A "time " line opens a table and an "interface " line sets its columns; lines between the two
// are skipped, as no columns are known yet. Two tables with the same printed time fall into one
// entry, where a later row replaces an earlier one of the same interface.
Tables tablesOf(std::string const& text) {
  Tables out;
  std::istringstream lines(text);
  std::string time;
  std::vector<std::pair<std::string, std::size_t>> columns;  // name, where it starts
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("time ")) {
      time = line.substr(5, line.find(' ', 5) - 5);
      columns.clear();
      continue;
    }
    if (line.starts_with("interface ")) {
      for (std::size_t at = 0; at < line.size();) {
        // Two spaces end a name, so that "last sent" stays one column. After the last name find()
        // gives npos, which min() cuts to the line's end; `at` then becomes npos and ends the
        // loop.
        std::size_t const end = std::min(line.find("  ", at), line.size());
        columns.emplace_back(line.substr(at, end - at), at);
        at = line.find_first_not_of(' ', end);
      }
      continue;
    }
    if (columns.empty() || line.empty()) continue;
    Row row;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      std::size_t const from = columns[c].second;
      std::size_t const to = c + 1 < columns.size() ? columns[c + 1].second : line.size();
      std::string cell = from < line.size() ? line.substr(from, to - from) : "";
      // A blank cell needs no case of its own: find_first_not_of() gives npos, which erases
      // everything, and then npos + 1 wraps to 0, which is a valid start for the second erase.
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      row[columns[c].first] = cell;
    }
    out[time][row["interface"]] = row;
  }
  return out;
}

// Each interface stands for one outcome: Ethernet1 sends, Ethernet2 is up but its forwarding model
// rules CDP out, and Ethernet10 has no link. So one frame goes out at the start, which the tests
// wait for. Ethernet10 also tells natural order from text order, which would put it before
// Ethernet2.
char const switchState[] = R"({
  "bridging/config": {"bridgeMacAddr": "00:1c:73:00:00:01"},
  "sys/net/status": {"hostname": "leaf1", "domainName": ""},
  "hardware/entmib": {"fixedSystem": {"softwareRev": "4.2.1-8"}},
  "ip/status": {"ipIntfStatus": {"Management1": "192.0.2.11"}},
  "interface/status/eth/phy/all": {"intfStatus": {
    "Ethernet1": {"addr": "00:1c:73:00:00:11", "linkStatus": "up", "forwardingModel": "bridged"},
    "Ethernet2": {"addr": "00:1c:73:00:00:12", "linkStatus": "up", "forwardingModel": "layer1"},
    "Ethernet10": {"addr": "00:1c:73:00:00:1a", "linkStatus": "down", "forwardingModel": "bridged"}}},
  "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true, "Ethernet2": true, "Ethernet10": true}}
})";

// Gives each test a directory of its own, named by process id and the test's line, for state
// files, captures and control sockets. Socket paths must fit sun_path, 108 bytes on Linux with the
// closing null, so a much longer directory name can make connecting fail.
class CdpdStatus : public testing::Test {
 protected:
  CdpdStatus()
      : dir(std::filesystem::path(testing::TempDir()) /
            ("st-" + std::to_string(getpid()) + "-" +
             std::to_string(testing::UnitTest::GetInstance()->current_test_info()->line()))) {
    // A directory left by a killed run with the same process id could hold an old socket or
    // capture, and the waits below would take it for the new cdpd's.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~CdpdStatus() override { std::filesystem::remove_all(dir); }
  std::string path(std::string const& name) const { return (dir / name).string(); }
  // Returns the path so that a call can stand among the arguments of cdpd; the stream is closed by
  // then, so cdpd finds the whole text.
  std::string write(std::string const& name, std::string const& text) const {
    std::ofstream(path(name)) << text;
    return path(name);
  }
  // False while nothing is there, so it can be polled. It looks at the file type alone: a socket
  // file whose server was killed counts too.
  bool socketAt(std::string const& p) const {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }
  std::filesystem::path const dir;
};

// In virtual time the ages and countdowns are exact and can be compared as text. The status times
// are given out of order, and each must yield a table.
TEST_F(CdpdStatus, statusAtOnTheExampleSwitchShowsLinkDownAndNotYetEnabled) {
  CdpdProcess cdpd({"--state", CDP_EXAMPLES_DIR "/switch.json", "--script", CDP_EXAMPLES_DIR "/script.json", "--pcap",
                    path("out.pcap"), "--virtual-time", "75", "--status-at", "70,0,45"},
                   dir);
  ASSERT_EQ(cdpd.wait(), 0) << cdpd.err();
  EXPECT_EQ(cdpd.err(), "");
  std::string const out = cdpd.out();
  EXPECT_NE(out.find("device id           00:1c:73:00:00:01\nhost name           leaf1.lab.example\n"
                     "software            4.2.1\nmanagement address  192.0.2.11\n"),
            std::string::npos)
      << out;
  Tables const t = tablesOf(out);
  ASSERT_EQ(t.size(), 3U) << out;
  struct Expect {
    char const* time;
    char const* intf;
    char const* state;
    char const* sent;
  };
  // Ethernet1 sends at 0 and 30 s, so at 45 s it has 2 frames, the last 15 s old. Its third goes
  // out at 65 s when the link returns, which makes it 5 s old at 70 s with the next due in 25 s.
  Expect const expected[] = {
      {"0.0", "Ethernet1", "sending", "1"},        {"0.0", "Ethernet2", "CDP not enabled", "0"},
      {"0.0", "Ethernet3", "sending", "1"},        {"0.0", "Port-Channel1", "a port-channel sends on its members", "0"},
      {"45.0", "Ethernet1", "link down", "2"},     {"45.0", "Ethernet2", "CDP not enabled", "0"},
      {"45.0", "Ethernet4", "sending", "2"},       {"70.0", "Ethernet1", "sending", "3"},
      {"70.0", "Ethernet2", "sending", "1"},
  };
  for (Expect const& e : expected) {
    SCOPED_TRACE(std::string(e.time) + " " + e.intf);
    // Has to stop the test here, as at() below would throw on a table or row that is not there.
    ASSERT_TRUE(t.count(e.time) && t.at(e.time).count(e.intf)) << out;
    Row const& row = t.at(e.time).at(e.intf);
    EXPECT_EQ(row.at("state"), e.state);
    EXPECT_EQ(row.at("frames"), e.sent);
  }
  EXPECT_EQ(t.at("45.0").at("Ethernet1").at("next"), "-") << "no next frame while the link is down";
  EXPECT_EQ(t.at("45.0").at("Ethernet1").at("last sent"), "15 s ago");
  EXPECT_EQ(t.at("45.0").at("Ethernet3").at("CDP"), "via Port-Channel1");
  EXPECT_EQ(t.at("70.0").at("Ethernet1").at("last sent"), "5 s ago") << "sent at once when the link came back";
  EXPECT_EQ(t.at("70.0").at("Ethernet1").at("next"), "in 25 s");
  EXPECT_EQ(t.at("0.0").at("Ethernet1").at("next"), "in 30 s");
  EXPECT_EQ(t.at("0.0").at("Ethernet2").at("CDP"), "off");
  std::vector<std::string> order;
  // Reads the raw text, because the maps of tablesOf() sort by name and would hide the printed
  // order. The rows above have shown that a table for 45.0 exists, so find() does not miss.
  for (std::istringstream lines(out.substr(out.find("time 45.0"))); ;) {
    std::string line;
    if (!std::getline(lines, line) || line.starts_with("time 70")) break;
    if (line.starts_with("Ethernet") || line.starts_with("Port-Channel")) order.push_back(line.substr(0, line.find(' ')));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Ethernet1", "Ethernet2", "Ethernet3", "Ethernet4", "Port-Channel1"}));
}

TEST_F(CdpdStatus, statusAtNeedsVirtualTimeAndTimes) {
  std::string const state = write("state.json", switchState);
  // Each case must exit with 2 and print exactly this one line. In "2,6" with an end of 5, the
  // message names 6, the time that lies outside.
  for (auto const& [args, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--state", state, "--status-at", "1"}, "cdpd: --status-at needs --virtual-time\n"},
           {{"--state", state, "--pcap", path("out.pcap"), "--virtual-time", "5", "--status-at", "1,x"},
            "cdpd: --status-at: \"x\" is no time in seconds\n"},
           {{"--state", state, "--pcap", path("out.pcap"), "--virtual-time", "5", "--status-at", "-1"},
            "cdpd: --status-at: \"-1\" is no time in seconds\n"},
           {{"--state", state, "--pcap", path("out.pcap"), "--virtual-time", "5", "--status-at", "2,6"},
            "cdpd: --status-at: 6 is after the end of virtual time\n"}}) {
    CdpdProcess cdpd(args, dir);
    EXPECT_EQ(cdpd.wait(), 2);
    EXPECT_EQ(cdpd.err(), error);
  }
  // The end itself is still a valid time: 5 with an end of 5 gives a table, where 6 was refused.
  CdpdProcess atEnd({"--state", state, "--pcap", path("out.pcap"), "--virtual-time", "5", "--status-at", "5"}, dir);
  ASSERT_EQ(atEnd.wait(), 0) << atEnd.err();
  EXPECT_TRUE(tablesOf(atEnd.out()).count("5.0")) << "the last moment too: " << atEnd.out();
}

TEST_F(CdpdStatus, statusJsonAgainstARunningCdpdMatchesWhatWasSent) {
  std::string const ctl = path("ctl");
  std::string const pcap = path("out.pcap");
  CdpdProcess cdpd({"--state", write("state.json", switchState), "--pcap", pcap, "--control", ctl}, dir);
  // Waits for the frame as well as the socket: a status taken between the two could still report
  // no frame sent, and framesSent is compared with 1 below.
  ASSERT_TRUE(waitFor([&] { return socketAt(ctl) && pcapFramesSoFar(pcap) == 1; }, 10)) << cdpd.err();
  struct stat st {};
  ASSERT_EQ(lstat(ctl.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U) << "owner only";

  CdpdProcess status({"status", "--json", "--control", ctl}, dir, "status");
  ASSERT_EQ(status.wait(), 0) << status.err();
  host::Json const report = host::Json::parse(status.out());
  EXPECT_EQ(report["identity"],
            (host::Json{{"deviceId", "00:1c:73:00:00:01"}, {"hostName", "leaf1"}, {"softwareVersion", "4.2.1"},
                        {"managementAddress", "192.0.2.11"}}));
  auto const& interfaces = report["interfaces"];
  ASSERT_EQ(interfaces.size(), 3U) << report.dump(2);
  EXPECT_EQ(interfaces[0]["name"], "Ethernet1");
  EXPECT_EQ(interfaces[1]["name"], "Ethernet2");
  EXPECT_EQ(interfaces[2]["name"], "Ethernet10") << "natural order";
  host::Json const& e1 = interfaces[0];
  EXPECT_EQ(e1["sending"], true);
  EXPECT_EQ(e1["reason"], nullptr);
  EXPECT_EQ(e1["link"], "up");
  EXPECT_EQ(e1["forwardingModel"], "bridged");
  EXPECT_EQ(e1["framesSent"], 1);
  EXPECT_EQ(e1["sendFailures"], 0);
  EXPECT_EQ(e1["framesReceived"], 0);
  ASSERT_TRUE(e1["nextFrameTime"].is_number());
  // The two times come from a real clock, so the 30 s between frames is checked with a small
  // tolerance.
  EXPECT_NEAR(e1["nextFrameTime"].get<double>() - e1["lastFrameTime"].get<double>(), 30, 0.01);
  // Both interfaces are enabled in the state. Ethernet2 is not even desired because of its
  // forwarding model, while Ethernet10 lacks just its link and has its packet access open already.
  EXPECT_EQ(interfaces[1]["reason"], "forwarding model layer1 carries no CDP");
  EXPECT_EQ(interfaces[1]["desired"], false);
  EXPECT_EQ(interfaces[2]["reason"], "link down");
  EXPECT_EQ(interfaces[2]["packetAccessOpen"], true);

  CdpdProcess table({"status", "--control", ctl}, dir, "table");
  ASSERT_EQ(table.wait(), 0) << table.err();
  // The run is in real time, so the table's key is not known beforehand; with one table, begin()
  // finds it.
  Tables const t = tablesOf(table.out());
  ASSERT_EQ(t.size(), 1U) << table.out();
  EXPECT_EQ(t.begin()->second.at("Ethernet10").at("state"), "link down");
  EXPECT_EQ(t.begin()->second.at("Ethernet1").at("CDP"), "on");

  cdpd.signal(SIGTERM);
  ASSERT_EQ(cdpd.wait(), 0) << cdpd.err();
  EXPECT_FALSE(std::filesystem::exists(ctl)) << "removed at exit";
  // Read after cdpd has exited, when nothing more can be added to the capture. One frame is right
  // only while everything above takes less than the 30 s to the next one.
  auto const frames = readPcap(pcap);
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(tlvText(frames[0].data, portIdTlv), "Ethernet1");
  EXPECT_EQ(e1["bytesSent"], frames[0].data.size());

  // With the socket gone the client exits with 1, unlike the 2 that cdpd gives for bad arguments
  // or a refused socket.
  CdpdProcess none({"status", "--control", ctl}, dir, "none");
  EXPECT_EQ(none.wait(), 1);
  EXPECT_NE(none.err().find("cannot connect to " + ctl), std::string::npos) << none.err();
}

TEST_F(CdpdStatus, watchRefreshesEverySecondAndAnInterfaceWithoutPacketAccessSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: raw sockets need root";
  std::string const ctl = path("ctl");
  // Raw sockets: Ethernet1 sends on the loopback device, so that cdpd runs; Ethernet10 names no
  // kernel device, so its packet access never opens.
  host::Json state = host::Json::parse(switchState);
  state["interface/status/all"] = {{"intfStatus", {{"Ethernet1", {{"deviceName", "lo"}}}}}};
  CdpdProcess cdpd({"--state", write("state.json", state.dump()), "--control", ctl}, dir);
  ASSERT_TRUE(waitFor([&] { return socketAt(ctl); }, 10)) << cdpd.err();
  CdpdProcess watch({"status", "--watch", "--json", "--control", ctl}, dir, "watch");
  // Reports at about 0, 1 and 2 s fit into 2.5 s. The bounds of 2 to 4 below leave room for a slow
  // start of the client.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  watch.signal(SIGINT);
  ASSERT_EQ(watch.wait(), 0) << watch.err();
  std::istringstream lines(watch.out());
  std::vector<double> times;
  for (std::string line; std::getline(lines, line);) {
    host::Json const report = host::Json::parse(line);
    times.push_back(report["time"].get<double>());
    host::Json const& ethernet10 = report["interfaces"][2];
    EXPECT_EQ(ethernet10["name"], "Ethernet10") << line;
    EXPECT_EQ(ethernet10["reason"], "device not open (no kernel device yet?)") << line;
    EXPECT_EQ(ethernet10["desired"], true);
  }
  ASSERT_GE(times.size(), 2U) << watch.out();
  ASSERT_LE(times.size(), 4U) << watch.out();
  EXPECT_NEAR(times[1] - times[0], 1.0, 0.3);
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0);
}

TEST_F(CdpdStatus, watchIntoAFilePrintsOneReportAfterAnotherWithoutTerminalCodes) {
  std::string const ctl = path("ctl");
  CdpdProcess cdpd({"--state", write("state.json", switchState), "--pcap", path("out.pcap"), "--control", ctl}, dir);
  ASSERT_TRUE(waitFor([&] { return socketAt(ctl); }, 10)) << cdpd.err();
  CdpdProcess watch({"status", "--watch", "--control", ctl}, dir, "watch");
  // Long enough for the reports at about 0 and 1 s, too short for one at 2 s. The client must
  // therefore start within some 0.6 s for the count of two to hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  watch.signal(SIGINT);
  ASSERT_EQ(watch.wait(), 0) << watch.err();
  std::string const out = watch.out();
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(tablesOf(out).size(), 2U) << out;
  EXPECT_NE(out.find("\n\ntime "), std::string::npos) << "a blank line between two reports: " << out;
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0);
}

// Kernel mode in network and host-name namespaces of its own: a device, a host name and a
// software text that are not UTF-8.
TEST_F(CdpdStatus, namesThatAreNotUtf8LeaveCdpdRunningAndTheReportValid) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: namespaces need root";
  std::string const ctl = path("ctl");
  // The shell gets cdpd's path as $0 and its arguments as $@; exec puts cdpd in the shell's place,
  // so signals and the exit code are cdpd's own. Exit code 99 marks a setup that failed. The raw
  // string leaves the octal escapes for printf to turn into bytes.
  std::string const script = R"sh(ip link add name "$(printf 'rz\377')" type veth peer name p0 || exit 99
ip link set "$(printf 'rz\377')" up && ip link set p0 up && printf 'h\376st' > /proc/sys/kernel/hostname || exit 99
exec "$0" "$@")sh";
  // The bytes 0xFF, 0xFE and 0xFD, in the device name, host name and software text, occur nowhere
  // in valid UTF-8. The pattern rz* leaves out the peer p0, so the report has one interface.
  CdpdProcess cdpd({"--interfaces", "rz*", "--software", "Linux\375 6", "--control", ctl}, dir, "cdpd",
                   {"/usr/bin/unshare", "-n", "-u", "/bin/sh", "-c", script});
  ASSERT_TRUE(waitFor([&] { return socketAt(ctl); }, 10)) << cdpd.err();
  CdpdProcess json({"status", "--json", "--control", ctl}, dir, "json");
  ASSERT_EQ(json.wait(), 0) << json.err();
  host::Json report;
  ASSERT_NO_THROW(report = host::Json::parse(json.out())) << json.out();
  // Each bad byte comes out as U+FFFD, the bytes EF BF BD, and the text around it is kept.
  EXPECT_EQ(report["identity"]["hostName"], "h\xef\xbf\xbdst");
  EXPECT_EQ(report["identity"]["softwareVersion"], "Linux\xef\xbf\xbd 6");
  ASSERT_EQ(report["interfaces"].size(), 1U) << report.dump();
  EXPECT_EQ(report["interfaces"][0]["name"], "rz\xef\xbf\xbd");
  CdpdProcess table({"status", "--control", ctl}, dir, "table");
  ASSERT_EQ(table.wait(), 0) << table.err();
  // U+FFFD is one column: "rz\uFFFD" is padded as three, to the nine of "interface".
  EXPECT_NE(table.out().find("\nrz\xef\xbf\xbd" + std::string(6 + 2, ' ') + "on "), std::string::npos) << table.out();
  // -1 means that cdpd has not exited within the 0.2 s, so it outlived both requests.
  EXPECT_EQ(cdpd.wait(0.2), -1) << "still running: " << cdpd.err();
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0) << cdpd.err();
}

TEST_F(CdpdStatus, aSecondCdpdRefusesASocketInUseAndAStaleOneIsTakenOver) {
  std::string const ctl = path("ctl");
  std::string const state = write("state.json", switchState);
  CdpdProcess first({"--state", state, "--pcap", path("1.pcap"), "--control", ctl}, dir, "first");
  // The first cdpd must hold the socket before the second starts, or the second could win it.
  ASSERT_TRUE(waitFor([&] { return socketAt(ctl); }, 10)) << first.err();
  CdpdProcess second({"--state", state, "--pcap", path("2.pcap"), "--control", ctl}, dir, "second");
  EXPECT_EQ(second.wait(), 2);
  EXPECT_EQ(second.err(), "cdpd: control socket " + ctl + " is in use by another cdpd\n");
  EXPECT_FALSE(std::filesystem::exists(path("2.pcap"))) << "refused before doing anything";

  first.signal(SIGKILL);  // leaves its socket file behind
  EXPECT_EQ(first.wait(), 128 + SIGKILL);
  ASSERT_TRUE(socketAt(ctl));
  CdpdProcess third({"--state", state, "--pcap", path("3.pcap"), "--control", ctl}, dir, "third");
  // Waits for a frame and not for the socket: the file left by the first cdpd would satisfy
  // socketAt() before the third has taken it over.
  ASSERT_TRUE(waitFor([&] { return pcapFramesSoFar(path("3.pcap")) == 1; }, 10)) << third.err();
  CdpdProcess status({"status", "--json", "--control", ctl}, dir, "status");
  EXPECT_EQ(status.wait(), 0) << status.err();
  third.signal(SIGTERM);
  EXPECT_EQ(third.wait(), 0) << third.err();
  EXPECT_EQ(third.err(), "");

  // The default path (the runtime directory's "control") is refused the same way.
  CdpdProcess byDefault({"--state", state, "--pcap", path("5.pcap")}, dir, "default");
  ASSERT_TRUE(waitFor([&] { return socketAt(path("control")); }, 10)) << byDefault.err();
  CdpdProcess again({"--state", state, "--pcap", path("6.pcap")}, dir, "again");
  EXPECT_EQ(again.wait(), 2);
  EXPECT_EQ(again.err(), "cdpd: control socket " + path("control") + " is in use by another cdpd\n");
  byDefault.signal(SIGTERM);
  EXPECT_EQ(byDefault.wait(), 0);

  // An ordinary file at the control path must be refused, not replaced as a stale socket is.
  std::ofstream(path("plain")) << "not a socket";
  CdpdProcess plain({"--state", state, "--pcap", path("4.pcap"), "--control", path("plain")}, dir, "plain");
  EXPECT_EQ(plain.wait(), 2);
  EXPECT_EQ(plain.err(), "cdpd: " + path("plain") + " exists and is not a socket; not touching it\n");
}

/// A client connected to `path`, non-blocking.
int connectTo(std::string const& path) {
  // The caller owns the descriptor and closes it. A failed connect is reported with EXPECT, since
  // ASSERT cannot be used in a function that returns a value.
  int const fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds, so the zeroed last byte still ends the
  // path; a longer path would be cut.
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr const*>(&a), sizeof a), 0) << std::strerror(errno);
  // Set after connect(), which may thus wait for its turn; from here on send() and recv() return
  // at once, so a server that stops reading or answering cannot hang the test.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

/// What the server wrote and whether it closed, within `seconds`.
std::pair<std::string, bool> drain(int fd, double seconds) {
  std::string got;
  bool closed = false;
  waitFor(
      [&] {
        char buf[4096];
        for (;;) {
          ssize_t const n = recv(fd, buf, sizeof buf, 0);
          if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
            continue;
          }
          // Zero is the server's orderly close, and an error such as a reset counts as closed too.
          // EAGAIN just means nothing has come yet: the predicate returns false and waitFor()
          // tries again until the time is up.
          closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
          return closed;
        }
      },
      seconds);
  return {got, closed};
}

/// `switchState` with `extra` more Ethernet interfaces, link down and not enabled: an answer
/// larger than a socket buffer, so that a client that never reads holds the server's writes.
std::string withManyInterfaces(int extra) {
  // The names start at Ethernet100, clear of the three in switchState. As none of the added ones
  // sends, the capture still starts with a single frame.
  host::Json state = host::Json::parse(switchState);
  for (int i = 0; i < extra; ++i) {
    state["interface/status/eth/phy/all"]["intfStatus"]["Ethernet" + std::to_string(100 + i)] = {
        {"addr", "02:00:00:00:00:01"}, {"linkStatus", "down"}, {"forwardingModel", "bridged"}};
  }
  return state.dump();
}

// A run without clients first gives the time to compare with. Then silent, half-finished,
// malformed, over-long and never-reading clients are all connected at once, while an ordinary
// status request and the scripted frame must still get through. At the end each kind must have
// been dropped by cdpd.
TEST_F(CdpdStatus, hostileClientsLeaveCdpdSendingOnTime) {
  std::string const ctl = path("ctl");
  std::string const pcap = path("out.pcap");
  // A link change between two up codes sends at once: a frame due at 2 s.
  std::string const script = write("script.json", R"([{"at": 2, "state": {"interface/status/eth/phy/all":
      {"intfStatus": {"Ethernet1": {"linkStatus": "unknown"}}}}}])");
  std::string const state = write("state.json", withManyInterfaces(800));
  // The time the scripted frame takes without any client: applying a step to a large state
  // takes a while of its own, more so under the sanitizers.
  double onItsOwn = 0;
  {
    std::string const quiet = path("quiet.pcap");
    CdpdProcess cdpd({"--state", state, "--script", script, "--pcap", quiet, "--control", path("quiet")}, dir, "quiet");
    ASSERT_TRUE(waitFor([&] { return pcapFramesSoFar(quiet) == 2; }, 10)) << cdpd.err();
    // Index 1 is the scripted frame; index 0 went out at the start.
    onItsOwn = readPcap(quiet)[1].time();
  }
  CdpdProcess cdpd({"--state", state, "--script", script, "--pcap", pcap, "--control", ctl}, dir);
  ASSERT_TRUE(waitFor([&] { return socketAt(ctl) && pcapFramesSoFar(pcap) == 1; }, 10)) << cdpd.err();

  int const silent = connectTo(ctl);   // sends nothing at all
  int const partial = connectTo(ctl);  // half a request, never finished
  ASSERT_EQ(send(partial, "sta", 3, 0), 3);
  int const garbage = connectTo(ctl);
  // The length leaves out the literal's closing null. The newline completes the request, so the
  // server has to answer it instead of waiting for more.
  char const junkBytes[] = "\x01\xff\x7f junk \x1b[2J";
  std::string const junk = std::string(junkBytes, sizeof junkBytes - 1) + "\n";
  ASSERT_EQ(send(garbage, junk.data(), junk.size(), 0), static_cast<ssize_t>(junk.size()));
  int const huge = connectTo(ctl);
  std::string const megabyte(1 << 20, 'x');
  std::size_t pushed = 0;
  // Offers 1 MiB against a limit of 1024 bytes. A full buffer gives EAGAIN and a short pause, with
  // at most 1000 tries; another error, such as the server's close, ends the loop. MSG_NOSIGNAL
  // turns that close into an error, where SIGPIPE would end the test process.
  for (int i = 0; i < 1000 && pushed < megabyte.size(); ++i) {
    ssize_t const n = send(huge, megabyte.data() + pushed, megabyte.size() - pushed, MSG_NOSIGNAL);
    if (n > 0) pushed += static_cast<std::size_t>(n);
    else if (errno != EAGAIN) break;
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<int> deaf;  // ask, never read
  for (int i = 0; i < 20; ++i) {
    deaf.push_back(connectTo(ctl));
    send(deaf.back(), "status\n", 7, 0);
  }

  auto const [garbageAnswer, garbageClosed] = drain(garbage, 2);
  EXPECT_NE(garbageAnswer.find("\"error\":\"unknown request"), std::string::npos) << garbageAnswer;
  EXPECT_TRUE(garbageClosed);
  auto const [hugeAnswer, hugeClosed] = drain(huge, 2);
  EXPECT_EQ(hugeAnswer, "{\"error\": \"request longer than 1024 bytes\"}\n");
  EXPECT_TRUE(hugeClosed);
  EXPECT_LT(pushed, megabyte.size()) << "the server stops reading an over-long request";

  // Asked while the silent, half-finished and never-reading connections are still open on the
  // test's side, so an answer within 5 s shows that they do not hold up the others.
  CdpdProcess status({"status", "--json", "--control", ctl}, dir, "status");
  ASSERT_EQ(status.wait(5), 0) << "answered while the others hang on: " << status.err();
  std::size_t const answerSize = status.out().size();
  ASSERT_GT(answerSize, 300000U) << "more than the socket takes from a client that does not read";

  ASSERT_TRUE(waitFor([&] { return pcapFramesSoFar(pcap) == 2; }, 5)) << cdpd.err();
  auto const frames = readPcap(pcap);
  EXPECT_GE(frames[1].time(), 2.0);
  EXPECT_LT(frames[1].time(), onItsOwn + 0.5) << "the frame due at 2 s went out on time (a busy machine aside)";

  // Up to 8 s, because cdpd drops this client by its own time limit and not in reply to anything.
  // The half-finished request was opened right after it, so 2 s more are enough there.
  auto const [silentAnswer, silentClosed] = drain(silent, 8);
  EXPECT_EQ(silentAnswer, "");
  EXPECT_TRUE(silentClosed) << "a client that sends nothing is dropped";
  EXPECT_TRUE(drain(partial, 2).second);
  // Reads for the first time, so it gets just what had been written before the drop. Had cdpd kept
  // the connection and its pending writes, this would collect the whole answer of `answerSize`
  // bytes.
  auto const [deafAnswer, deafClosed] = drain(deaf[0], 2);
  EXPECT_TRUE(deafClosed);
  EXPECT_LT(deafAnswer.size(), answerSize) << "dropped before its answer was written out";
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0) << cdpd.err();
  // Closed only now, so that none of the drops checked above can come from the test's own side.
  for (int fd : deaf) close(fd);
  for (int fd : {silent, partial, garbage, huge}) close(fd);
}

}  // namespace
