// The cdpd binary end to end: state and script in, frames judged from the pcap file alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cctype>
#include <map>

#include "CdpdProcess.h"
#include "PcapFrames.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using TimesByPort = std::map<std::string, std::vector<double>>;

// TLV types as tlvText() takes them; 20 is the 0x14 that workedExampleFrame() writes for the
// system name.
constexpr unsigned portIdTlv = 3;
constexpr unsigned sysNameTlv = 20;

// Reads bytes 6 to 11, which follow the destination address in an Ethernet header, so the frame
// must hold at least 12 bytes. The buffer fits exactly: 12 digits, 5 colons and the closing null
// make 18.
std::string sourceMacOf(Bytes const& frame) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", frame[6], frame[7], frame[8], frame[9],
                frame[10], frame[11]);
  return text;
}

// Splits at runs of white space, so column widths do not matter, but a value with a space inside
// would count as two fields.
std::vector<std::string> fieldsOf(std::string const& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// Groups by the port name a frame announces, not by the device it left on. Times stay in file
// order, and a port that sent nothing has no entry.
TimesByPort timesByPort(std::vector<PcapFrame> const& frames) {
  TimesByPort out;
  for (PcapFrame const& f : frames) out[tlvText(f.data, portIdTlv)].push_back(f.time());
  return out;
}

// The state behind workedExampleFrame() and the summary texts: change a value here and those must
// follow. The software revision "1.0-7" is announced as "1.0", cut at its first '-'.
char const workedExample[] = R"({
  "bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55"},
  "sys/net/status": {"hostname": "sw1", "domainName": ""},
  "hardware/entmib": {"fixedSystem": {"softwareRev": "1.0-7"}},
  "ip/status": {"ipIntfStatus": {"Management1": "10.0.0.1"}},
  "interface/status/all": {"intfStatus": {"Ethernet1": {"deviceName": "veth0"}}},
  "interface/status/eth/phy/all": {"intfStatus": {"Ethernet1":
      {"addr": "00:11:22:33:44:55", "linkStatus": 2, "forwardingModel": 4}}},
  "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true}}
})";

// The frame is spelled out by hand so that the test does not depend on the code it checks. The
// length field 0x0057 is 87, the 101 bytes less the 14 of the Ethernet header. The checksum 0x2BF6
// is a constant too, so it must be worked out again when any byte after the SNAP header changes.
Bytes workedExampleFrame() {
  Bytes b = {0x01, 0x00, 0x0C, 0xCC, 0xCC, 0xCC, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0x57,
             0xAA, 0xAA, 0x03, 0x00, 0x00, 0x0C, 0x20, 0x00, 0x02, 0x5A, 0x2B, 0xF6};
  // A TLV's length counts its own 4 bytes of type and length: "sw1" gives 7. Just the low byte is
  // written, so a value may have at most 251 characters.
  auto const tlv = [&](std::uint8_t type, std::string const& value) {
    b.insert(b.end(), {0x00, type, 0x00, static_cast<std::uint8_t>(value.size() + 4)});
    b.insert(b.end(), value.begin(), value.end());
  };
  tlv(0x01, "00:11:22:33:44:55");
  tlv(0x03, "Ethernet1");
  tlv(0x05, "1.0");
  tlv(0x06, "Norvik");
  tlv(0x14, "sw1");
  // The address TLV is binary and so does not go through tlv(): length 0x11 is 17, then a count of
  // one address, protocol type and length 1, 0xCC for IP, address length 4 and 10.0.0.1.
  b.insert(b.end(), {0x00, 0x16, 0x00, 0x11, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0xCC, 0x00, 0x04, 0x0A, 0x00,
                     0x00, 0x01});
  return b;
}

/// A directory of the test's own for its files.
class CdpdTest : public testing::Test {
 protected:
  // Process id and test name together keep parallel tests apart; removing the directory first
  // clears what a killed run with the same id may have left.
  CdpdTest()
      : dir(std::filesystem::path(testing::TempDir()) /
            ("cdpd-" + std::to_string(getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // Runs after the test body, whose CdpdProcess objects have by then killed and reaped any child
  // still using the directory.
  ~CdpdTest() override { std::filesystem::remove_all(dir); }

  std::string path(std::string const& name) const { return (dir / name).string(); }
  // The temporary stream closes at the end of its statement, so the text is on file before the
  // path is handed on. An existing file of that name is replaced.
  std::string write(std::string const& name, std::string const& text) const {
    std::ofstream(path(name)) << text;
    return path(name);
  }

  std::filesystem::path const dir;
};

// 65 s of virtual time hold the frames at 0, 30 and 60 s; the next would be due at 90.
TEST_F(CdpdTest, theWorkedExampleIsSentByteForByteEveryThirtySeconds) {
  CdpdProcess cdpd({"--state", write("state.json", workedExample), "--pcap", path("out.pcap"), "--virtual-time", "65"},
                   dir);
  ASSERT_EQ(cdpd.wait(), 0) << cdpd.err();
  EXPECT_EQ(cdpd.err(), "");
  auto const frames = readPcap(path("out.pcap"));
  ASSERT_EQ(frames.size(), 3U);
  Bytes const expected = workedExampleFrame();
  // Checks the hand-built frame itself: 26 bytes up to the checksum and 75 of TLVs (21 + 13 + 7 +
  // 10 + 7 + 17).
  ASSERT_EQ(expected.size(), 101U);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Exact equality of doubles is fine here, as virtual time has no jitter and the multiples of
    // 30 are whole numbers.
    EXPECT_EQ(frames[i].time(), 30.0 * static_cast<double>(i));
    EXPECT_EQ(frames[i].data, expected) << "frame " << i;
  }
}

// Each interface meets a different change between 0 and 130 s, and the pcap file must show just
// the times that follow from it. Ethernet3 and Ethernet4 are enabled through Port-Channel1 alone.
TEST_F(CdpdTest, aScriptFlapsEnablesAddsAndTakesAwayInterfaces) {
  std::string const state = write("state.json", R"({
    "bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55"},
    "interface/status/eth/phy/all": {"intfStatus": {
      "Ethernet1": {"addr": "02:00:00:00:00:01", "linkStatus": "up", "forwardingModel": "bridged"},
      "Ethernet2": {"addr": "02:00:00:00:00:02", "linkStatus": "up", "forwardingModel": "bridged"},
      "Ethernet3": {"addr": "02:00:00:00:00:03", "linkStatus": "up", "forwardingModel": "bridged"},
      "Ethernet4": {"addr": "02:00:00:00:00:04", "linkStatus": "up", "forwardingModel": "bridged"}}},
    "interface/status/eth/lag": {"intfStatus": {
      "Port-Channel1": {"forwardingModel": "bridged", "member": ["Ethernet3", "Ethernet4"]}}},
    "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true}, "lagNames": {"Port-Channel1": true}}
  })");
  std::string const phy = R"("interface/status/eth/phy/all": {"intfStatus": )";
  // A step names only what changes: Ethernet1 comes back at 65 with the address it had. A null
  // takes an entry away, while a member list replaces the old one, which is how Ethernet4 leaves.
  std::string const script = write("script.json", "[\n"
      R"({"at": 40, "state": {)" + phy + R"({"Ethernet1": {"linkStatus": "down"}}}}},
        {"at": 50, "state": {"l2discovery/cdp/config": {"intfNames": {"Ethernet2": true}}}},
        {"at": 65, "state": {)" + phy + R"({"Ethernet1": {"linkStatus": "up"}}}}},
        {"at": 70, "state": {)" + phy + R"({"Ethernet5": {"addr": "02:00:00:00:00:05", "linkStatus": "up",
                                                          "forwardingModel": "routed"}}},
                             "l2discovery/cdp/config": {"intfNames": {"Ethernet5": true}}}},
        {"at": 85, "state": {"l2discovery/cdp/config": {"intfNames": {"Ethernet2": null}}}},
        {"at": 100, "state": {"interface/status/eth/lag": {"intfStatus": {"Port-Channel1": {"member": ["Ethernet3"]}}}}}
      ])");
  CdpdProcess cdpd({"--state", state, "--script", script, "--pcap", path("out.pcap"), "--virtual-time", "130",
                    "--summary"},
                   dir);
  ASSERT_EQ(cdpd.wait(), 0) << cdpd.err();
  EXPECT_EQ(cdpd.err(), "");
  auto const frames = readPcap(path("out.pcap"));
  // A port sends at once when it becomes able to, and its 30 s count starts there: Ethernet1
  // misses 60 and goes on from 65 to 95 and 125. Ethernet2 would have been due at 110, Ethernet4
  // at 120.
  TimesByPort const expected = {
      {"Ethernet1", {0, 30, 65, 95, 125}},  // down at 40, up again at 65
      {"Ethernet2", {50, 80}},              // enabled at 50, disabled at 85
      {"Ethernet3", {0, 30, 60, 90, 120}},  // through the port-channel, never on it
      {"Ethernet4", {0, 30, 60, 90}},       // left the port-channel at 100
      {"Ethernet5", {70, 100, 130}},        // added at 70; the last one right at the end
  };
  // Comparing whole maps also catches a port that should not have sent, such as one named
  // Port-Channel1.
  EXPECT_EQ(timesByPort(frames), expected);
  for (PcapFrame const& f : frames) {
    std::string const port = tlvText(f.data, portIdTlv);
    // The state gives EthernetN an address ending in N, so the last digit of the port name
    // completes the expected MAC. This holds for one-digit ports only.
    EXPECT_EQ(sourceMacOf(f.data), "02:00:00:00:00:0" + port.substr(port.size() - 1)) << "each from its own MAC";
  }
  std::istringstream summary(cdpd.out());
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(summary, line);) rows.push_back(fieldsOf(line));
  // One heading and one row per frame, here 19 frames and 20 rows.
  ASSERT_EQ(rows.size(), frames.size() + 1);
  using Row = std::vector<std::string>;
  EXPECT_EQ(rows[0], (Row{"TIME", "INTERFACE", "DEVICE-ID", "PORT-ID", "SOFTWARE", "PLATFORM", "SYSTEM-NAME",
                          "ADDRESS", "LENGTH"}));
  // This state has no software revision, host name or IP address: the first two show as "-", which
  // keeps the number of fields the same, and the address as 0.0.0.0.
  EXPECT_EQ(rows[1], (Row{"0.000000", "Ethernet1", "00:11:22:33:44:55", "Ethernet1", "-", "Norvik", "-", "0.0.0.0",
                          std::to_string(frames[0].length)}));
  EXPECT_EQ(rows.back(), (Row{"130.000000", "Ethernet5", "00:11:22:33:44:55", "Ethernet5", "-", "Norvik", "-", "0.0.0.0",
                              std::to_string(frames.back().length)}));
}

TEST_F(CdpdTest, everySummaryFormatShowsWhatEachFrameCarries) {
  std::string const state = write("state.json", workedExample);
  // Runs the binary afresh for each format and returns its output by line. The checks inside are
  // EXPECT, since ASSERT returns without a value and would not compile in a lambda that returns
  // one.
  auto const summaryOf = [&](std::string const& format) {
    CdpdProcess cdpd({"--state", state, "--pcap", path("out.pcap"), "--virtual-time", "65", "--summary" + format}, dir);
    EXPECT_EQ(cdpd.wait(), 0) << cdpd.err();
    EXPECT_EQ(cdpd.err(), "") << format;
    std::istringstream in(cdpd.out());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  };

  std::vector<std::string> const table = summaryOf("=table");
  ASSERT_EQ(table.size(), 4U);
  EXPECT_EQ(fieldsOf(table[0]).front(), "TIME");
  // Row 0 is the heading, so row 2 is the second frame, the one at 30 s.
  EXPECT_EQ(fieldsOf(table[2]), (std::vector<std::string>{"30.000000", "Ethernet1", "00:11:22:33:44:55", "Ethernet1",
                                                          "1.0", "Norvik", "sw1", "10.0.0.1", "101"}));
  EXPECT_EQ(summaryOf(""), table) << "the table is the default";

  std::vector<std::string> const json = summaryOf("=json");
  ASSERT_EQ(json.size(), 3U);
  // The JSON form has no heading: index 1 is the same frame at 30 s, as one object on one line.
  EXPECT_EQ(json[1], R"({"time":30.0,"interface":"Ethernet1","length":101,"cdp":{"source":"00:11:22:33:44:55",)"
                     R"("version":2,"ttl":90,"checksumValid":true,"deviceId":"00:11:22:33:44:55","portId":"Ethernet1",)"
                     R"("softwareVersion":"1.0","platform":"Norvik","systemName":"sw1","address":"10.0.0.1"}})");

  std::vector<std::string> const timeline = summaryOf("=timeline");
  ASSERT_EQ(timeline.size(), 4U);
  EXPECT_EQ(timeline[0], "one column = 1 s; # one frame, 2-9 several, + more, . none");
  EXPECT_EQ(timeline[1].find_first_not_of(' '), timeline[2].find('|')) << "labels stand over their ticks";
  std::string const dots29(29, '.');
  // Both ends count, so 0..65 takes 66 columns: three marks, twice 29 dots and 5 dots after the
  // mark at 60.
  EXPECT_EQ(timeline[3], "Ethernet1 #" + dots29 + "#" + dots29 + "#.....") << "0, 30, 60 s of 0..65";
}

TEST_F(CdpdTest, badInputExitsTwoWithOneLineNamingThePlace) {
  struct Case {
    char const* what;
    std::string state;
    std::string script;
    std::string expected;  // after "DIR/"
  };
  Case const cases[] = {
      {"syntax", "{\n  \"sys/net/status\": {\"hostname\": \"sw1\",}\n}", "",
       "state.json:2:40: syntax error while parsing object key - unexpected '}'; expected string literal"},
      {"type", R"({"sys/net/status": {"hostname": ["sw1"]}})", "",
       "state.json:1:33: \"hostname\" must be text, not an array"},
      {"code", R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": "sideways"}}}})", "",
       "state.json:1:78: \"linkStatus\" must be one of unknown, down, up or a 32-bit code, not \"sideways\""},
      {"mac", R"({"bridging/config": {"bridgeMacAddr": "00:11:22:33:44:5g"}})", "",
       "state.json:1:39: bad MAC address \"00:11:22:33:44:5g\"; expected six hexadecimal pairs such as "
       "\"00:11:22:33:44:55\""},
      {"ip", R"({"ip/status": {"ipIntfStatus": {"Management1": "10.0.0.256"}}})", "",
       "state.json:1:48: bad IPv4 address \"10.0.0.256\"; expected dotted decimal such as \"10.0.0.1\""},
      {"path", "{\"interface/status/phy\": {}}", "",
       "state.json:1:26: unknown path \"interface/status/phy\"; known paths: bridging/config, sys/net/status, "
       "hardware/entmib, slotId, ip/status, interface/status/all, interface/status/local, "
       "interface/status/eth/phy/all, interface/status/eth/lag, l2discovery/cdp/config"},
      {"field", R"({"l2discovery/cdp/config": {"intfName": {}}})", "",
       "state.json:1:41: unknown field \"intfName\" in \"l2discovery/cdp/config\"; known: intfNames, lagNames"},
      {"script step", "{}", "[{\"at\": 5, \"state\": {\"ip/status\": {\"ipIntfStatus\": {\"M1\": \"1.2.3\"}}}}]",
       "script.json:1:59: bad IPv4 address \"1.2.3\"; expected dotted decimal such as \"10.0.0.1\""},
  };
  for (Case const& c : cases) {
    std::vector<std::string> args = {"--state", write("state.json", c.state), "--pcap", path("out.pcap"),
                                     "--virtual-time", "10"};
    // An empty script text stands for a run without --script.
    if (!c.script.empty()) args.insert(args.end(), {"--script", write("script.json", c.script)});
    // Clears what an earlier case may have left, so that one failure does not spread to the cases
    // after it.
    std::filesystem::remove(path("out.pcap"));
    CdpdProcess cdpd(args, dir);
    EXPECT_EQ(cdpd.wait(), 2) << c.what;
    // The message starts with the path as given on the command line, so path() puts the directory
    // in front of the expected text.
    EXPECT_EQ(cdpd.err(), path(c.expected) + "\n") << c.what;
    EXPECT_FALSE(std::filesystem::exists(path("out.pcap"))) << c.what << ": nothing starts";
  }
}

TEST_F(CdpdTest, aPlugInThatCannotBeLoadedLeavesNoPcapFile) {
  CdpdProcess cdpd({"--state", write("state.json", "{}"), "--pcap", path("out.pcap"), "--virtual-time", "10",
                    "--plugin", path("nonexistent.so")},
                   dir);
  EXPECT_EQ(cdpd.wait(), 2);
  // Exit status 2 is also that of bad input, so the text has to show that the plug-in was the
  // cause.
  EXPECT_NE(cdpd.err().find("cannot load the plug-in"), std::string::npos) << cdpd.err();
  EXPECT_FALSE(std::filesystem::exists(path("out.pcap")));
}

// Runs in real time, since the file watch and signals come from outside. Each step waits for the
// effect of the one before, so that the reports and frames have one possible order.
TEST_F(CdpdTest, aReloadThatTurnsBadIsReportedAndTheLastGoodStateKeepsSending) {
  // States that differ in the host name alone, so a frame's system name tells which of them it was
  // sent on.
  auto const withHost = [](std::string const& host) {
    return R"({"bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55"}, "sys/net/status": {"hostname": ")" + host +
           R"("}, "interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": "up", "forwardingModel": 4}}},
               "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true}}})";
  };
  std::string const state = write("state.json", withHost("sw1"));
  // A link change between two up codes sends at once: frames on demand, in real time.
  std::string const script = write("script.json", R"([{"at": 1.5, "state": {"interface/status/eth/phy/all":
      {"intfStatus": {"Ethernet1": {"linkStatus": "unknown"}}}}}])");
  std::string const pcap = path("out.pcap");
  CdpdProcess cdpd({"--state", state, "--script", script, "--pcap", pcap}, dir);
  // The first frame shows that the good state was loaded and is in use before the file is spoilt.
  ASSERT_TRUE(waitFor([&] { return pcapFramesSoFar(pcap) == 1; }, 10)) << cdpd.err();

  // The closing brace is missing. The text has 38 characters, so the report names column 39, one
  // past the end.
  write("state.json", "{\"sys/net/status\": {\"hostname\": \"sw2\"}");  // seen through the file watch
  std::string const report =
      state + ":1:39: syntax error while parsing object - unexpected end of input; expected '}'"
              " (reload ignored; the last good state stays)\n";
  ASSERT_TRUE(waitFor([&] { return cdpd.err() == report; }, 5)) << cdpd.err();
  // The file is still bad, so a reload by signal must add the same report a second time.
  cdpd.signal(SIGHUP);
  ASSERT_TRUE(waitFor([&] { return cdpd.err() == report + report; }, 5)) << cdpd.err();

  ASSERT_TRUE(waitFor([&] { return pcapFramesSoFar(pcap) == 2; }, 5)) << "the script's frame at 1.5 s";
  write("state.json", withHost("sw3"));
  // The reload sets the link from "unknown" back to "up", which sends at once; the regular frame,
  // 30 s after the last, would come too late for this 5 s wait.
  ASSERT_TRUE(waitFor([&] { return pcapFramesSoFar(pcap) == 3; }, 5)) << cdpd.err();
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0);

  auto const frames = readPcap(pcap);
  ASSERT_EQ(frames.size(), 3U);
  EXPECT_EQ(tlvText(frames[1].data, sysNameTlv), "sw1") << "sent on the last good state";
  // In real time the script's step may run late but not early, hence a lower bound.
  EXPECT_GE(frames[1].time(), 1.5);
  EXPECT_EQ(tlvText(frames[2].data, sysNameTlv), "sw3") << "a good reload applies again";
  EXPECT_EQ(cdpd.err(), report + report + "cdpd: " + state + ": reloaded, 2 changes\n")
      << "host name, and the link code the script had changed";
}

TEST_F(CdpdTest, stopSignalsTearTheAgentDownAndExitZero) {
  for (int const sig : {SIGINT, SIGTERM}) {
    std::string const pcap = path("out.pcap");
    std::filesystem::remove(pcap);
    // The level list mixes a range and single levels: 0, 1, 5 and 9 are on.
    CdpdProcess cdpd({"--state", write("state.json", workedExample), "--pcap", pcap, "--trace", "Cdp/0-1,5,9"}, dir);
    // The frame shows that the agent is at work, so the signal stops a running agent and not one
    // still starting.
    ASSERT_TRUE(waitFor([&] { return pcapFramesSoFar(pcap) == 1; }, 10)) << cdpd.err();
    cdpd.signal(sig);
    EXPECT_EQ(cdpd.wait(), 0) << strsignal(sig);
    EXPECT_NE(cdpd.err().find("doMountsComplete"), std::string::npos) << "level 5 was on: " << cdpd.err();
    // Level 0 lines start with "Cdp/0 ", so finding "/0 " nowhere means that none was printed.
    EXPECT_EQ(cdpd.err().find("/0 "), std::string::npos) << "no error at teardown: " << cdpd.err();
  }
}

/// "FACILITY/LEVEL FILE:LINE FUNCTION: MESSAGE" for `prefix` "FACILITY/LEVEL FILE:".
bool isTraceLine(std::string const& line, std::string const& prefix) {
  // Walks the line from left to right with `at` as the start of the next part. For "Cdp/8
  // CdpAgent:120 doSendCdpFrame: text" the prefix ends at 15, the digits at 18, the function
  // starts at 19 and its colon is at 33.
  if (!line.starts_with(prefix)) return false;
  std::size_t at = prefix.size();
  std::size_t const digits = line.find_first_not_of("0123456789", at);
  // Refuses a missing line number, a line that ends in digits, and anything but a space behind
  // them.
  if (digits == at || digits == std::string::npos || line[digits] != ' ') return false;
  at = digits + 1;
  std::size_t const colon = line.find(": ", at);
  // Neither the function name nor the message may be empty. The search stops at the first ": ", so
  // the message may hold more of them.
  if (colon == std::string::npos || colon == at || colon + 2 == line.size()) return false;
  // The name must be plain: a qualified one such as "A::f" fails on its colons.
  return std::all_of(line.begin() + static_cast<long>(at), line.begin() + static_cast<long>(colon),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

TEST_F(CdpdTest, traceSelectionPrintsOneLinePerRecordWithItsPlace) {
  std::string const state = write("state.json", workedExample);
  CdpdProcess quiet({"--state", state, "--pcap", path("out.pcap"), "--virtual-time", "0"}, dir);
  ASSERT_EQ(quiet.wait(), 0);
  EXPECT_EQ(quiet.err(), "") << "levels 0 and 1 by default";

  // "Cdp/8" turns on level 8 alone, not the levels up to it, so a line of any other level or
  // facility fails the prefix check.
  CdpdProcess chatty({"--state", state, "--pcap", path("out.pcap"), "--virtual-time", "0", "--trace", "Cdp/8"}, dir);
  ASSERT_EQ(chatty.wait(), 0);
  std::istringstream lines(chatty.err());
  std::size_t n = 0;
  for (std::string line; std::getline(lines, line); ++n) EXPECT_TRUE(isTraceLine(line, "Cdp/8 CdpAgent:")) << line;
  // Without this the loop above would also pass on no output at all.
  EXPECT_GT(n, 10U);
  EXPECT_NE(chatty.err().find("doSendCdpFrame: void Cdp::Agent::CdpPamSm::doSendCdpFrame()"), std::string::npos);
}

}  // namespace
