// Neighbours as cdpd shows them: the options, the kernel filter, the JSON and text forms,
// `cdpd neighbors` against whatever a server says, and cdpd end to end in virtual time.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "CdpdProcess.h"
#include "TempFile.h"
#include "host/CommandLine.h"
#include "host/control/ControlRequest.h"
#include "host/json/TerminalColumns.h"
#include "host/neighbors/NeighborListener.h"
#include "host/neighbors/NeighborReport.h"
#include "host/neighbors/NeighborStatusText.h"
#include "host/neighbors/NeighborsCommand.h"
#include "neighbors/CdpFrameBuilder.h"

using namespace nbtest;
using Args = std::vector<std::string>;

namespace {

// An option may come as two arguments or as one joined by "=". In the joined form the first "="
// ends the option's name and the next ends the interface, so "--receive=Ethernet2=b=c.pcap" gives
// the pair Ethernet2 and "b=c.pcap"; a file name may itself contain "=".
TEST(NeighborOptions, ReceiveTakesInterfaceAndFileWithPcapOnly) {
  auto const line = host::CommandLine::parsed(
      Args{"--state", "s.json", "--pcap", "o.pcap", "--receive", "Ethernet1=a.pcap", "--receive=Ethernet2=b=c.pcap"});
  ASSERT_TRUE(line.run()) << line.message();
  ASSERT_EQ(line.options().receive.size(), 2u);
  EXPECT_EQ(line.options().receive[1], (std::pair<std::string, std::string>("Ethernet2", "b=c.pcap")));
  EXPECT_TRUE(line.options().neighbors);
  auto const off = host::CommandLine::parsed(Args{"--no-neighbors"});
  ASSERT_TRUE(off.run()) << off.message();
  EXPECT_FALSE(off.options().neighbors);
  // Each row is refused for one reason: a missing capture output, no "=", an empty interface name
  // before the "=", and a contradiction with --no-neighbors. The refusal is exit code 2 with a
  // message that contains the text in says, so the wording around it may change freely.
  struct Bad {
    Args args;
    char const* says;
  } const bad[] = {
      {{"--state", "s.json", "--receive", "Ethernet1=a.pcap"}, "--receive needs --pcap"},
      {{"--state", "s.json", "--pcap", "o", "--receive", "a.pcap"}, "is not IFACE=FILE"},
      {{"--state", "s.json", "--pcap", "o", "--receive", "=a.pcap"}, "is not IFACE=FILE"},
      {{"--state", "s.json", "--pcap", "o", "--no-neighbors", "--receive", "E=a"}, "exclude each other"},
  };
  for (Bad const& b : bad) {
    auto const l = host::CommandLine::parsed(b.args);
    EXPECT_FALSE(l.run());
    EXPECT_EQ(l.exitCode(), 2);
    EXPECT_NE(l.message().find(b.says), std::string::npos) << l.message();
  }
}

TEST(NeighborListener, TheKernelFilterPassesCdpAlone) {
  // The same program on a datagram socket sees each datagram as a frame.
  int fds[2];
  // Non-blocking mode matters: when the filter drops a datagram there is nothing to receive, and a
  // blocking recv would hang the test instead of returning -1.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, fds), 0);
  // The filter sits on the receiving end, fds[1]. A drop there is not an error for the sender,
  // which is why the loop can demand a full send for the refused frames too.
  ASSERT_EQ(setsockopt(fds[1], SOL_SOCKET, SO_ATTACH_FILTER, &host::NeighborListener::filter(), sizeof(sock_fprog)), 0);
  Bytes const cdp = neighborFrame("sw1", "Gi0/1");
  // Starts from the good frame each time and alters a single byte, so a refused case shows that
  // the filter looks at that very byte. The first six bytes are the destination address, 12 and 13
  // the length, 14 the DSAP, 17 to 19 the organization and 20 to 21 the protocol id.
  auto changed = [&](std::size_t at, std::uint8_t v) {
    Bytes b = cdp;
    b[at] = v;
    return b;
  };
  // The short case keeps bytes 0 to 19 and so ends just before the protocol id. A filter that
  // loads beyond the end of a packet drops it, so such a frame never reaches the reader.
  struct Case {
    char const* name;
    Bytes frame;
    bool passes;
  } const cases[] = {
      {"cdp", cdp, true},
      {"another multicast", changed(5, 0xcd), false},
      {"another group byte", changed(0, 0x03), false},
      {"an EtherType", changed(12, 0x08), false},
      {"another DSAP", changed(14, 0x42), false},
      {"another organization", changed(19, 0x0d), false},
      {"DTP's protocol id", changed(21, 0x04), false},
      {"short", Bytes(cdp.begin(), cdp.begin() + 20), false},
  };
  for (Case const& c : cases) {
    ASSERT_EQ(send(fds[0], c.frame.data(), c.frame.size(), 0), static_cast<ssize_t>(c.frame.size()));
    char buf[2048];
    ssize_t const n = recv(fds[1], buf, sizeof buf, 0);
    EXPECT_EQ(n > 0, c.passes) << c.name;
    if (c.passes) {
      // A socket filter returns how many bytes to keep, so an accepted frame could still arrive
      // cut. Comparing the sizes catches a filter that accepts with too small a number.
      EXPECT_EQ(static_cast<std::size_t>(n), c.frame.size()) << "the whole frame: " << c.name;
    }
  }
  close(fds[0]);
  close(fds[1]);
}

// The tests drive a neighbour table directly, with times given as plain numbers, so no socket or
// clock is involved.
class NeighborReportTest : public ::testing::Test {
 protected:
  NeighborReportTest() : table_(nullptr) {}
  // The frame is heard at time 40 and the report is made at now, 100 by default, so 60 seconds of
  // the hold time have passed. The table lives as long as the fixture, and a second call in the
  // same test would add to what the first one left.
  host::Json reportOf(Bytes const& f, double now = 100) {
    table_.doReceive(Strand::IntfId("Ethernet7"), f.data(), f.size(), 40);
    return host::neighborsReport(table_, now);
  }
  host::NeighborTable table_;
};

TEST_F(NeighborReportTest, EveryFieldHasItsName) {
  // Numbers are big-endian: 0x1d 0x4c is 7500 and 0x05 0xdc is 1500. The voice VLAN reply has a
  // data byte and then VLAN 100, while the query has the data byte alone. The location starts with
  // its type byte, 1. The object id is wrapped as tag 6 and length 7, and its first content byte
  // 0x2b stands for 1.3. Type 0x1a is there to be one the table does not know.
  Bytes const all = cat({
      tlv(0x02, addressList({ipv4Entry(192, 0, 2, 9)})), tlv(0x04, {0, 0, 0, 0x29}), textTlv(0x05, "IOS\nline 2"),
      textTlv(0x06, "WS-C3750"), tlv(0x07, {10, 1, 0, 0, 16}), textTlv(0x09, "lab"), tlv(0x0a, {0, 42}),
      tlv(0x0b, {1}), tlv(0x0e, {1, 0, 100}), tlv(0x0f, {2}), tlv(0x10, {0x1d, 0x4c}), tlv(0x11, {0, 0, 5, 0xdc}),
      tlv(0x12, {0}), tlv(0x13, {3}), textTlv(0x14, "core1.lab"),
      tlv(0x15, {0x06, 0x07, 0x2b, 0x06, 0x01, 0x04, 0x01, 0x09, 0x01}),
      tlv(0x16, addressList({ipv6Entry({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7})})),
      textTlv(0x17, "\x01rack 4"), tlv(0x1a, {1, 2, 3})});
  host::Json const r = reportOf(neighborFrame("sw1", "Gi1/0/7", 180, all));
  ASSERT_EQ(r["neighbors"].size(), 1u);
  host::Json const& n = r["neighbors"][0];
  EXPECT_EQ(n["interface"], "Ethernet7");
  EXPECT_EQ(n["deviceId"], "sw1");
  EXPECT_EQ(n["portId"], "Gi1/0/7");
  EXPECT_EQ(n["holdTime"], 180);
  // Heard at 40 with a hold time of 180 and reported at 100: 180 - (100 - 40) = 120.
  EXPECT_EQ(n["holdTimeLeft"], 120);
  EXPECT_EQ(n["lastHeard"], 40.0);
  EXPECT_EQ(n["version"], 2);
  EXPECT_EQ(n["sourceMac"], "02:00:00:00:00:01");
  // 0x29 is 0x20 + 0x08 + 0x01, three set bits and therefore three names, listed from the lowest
  // bit up. The raw number is reported beside them.
  EXPECT_EQ(n["capabilities"], host::Json::parse(R"(["Router", "Switch", "IGMP"])"));
  EXPECT_EQ(n["capabilityBits"], 0x29);
  // The line break in the software text survives into the JSON, whereas one in a port ID is
  // replaced, as the next test shows. The detailed text form relies on it to indent the second
  // line.
  EXPECT_EQ(n["software"], "IOS\nline 2");
  EXPECT_EQ(n["platform"], "WS-C3750");
  EXPECT_EQ(n["addresses"], host::Json::parse(R"([{"family": "ipv4", "address": "192.0.2.9"}])"));
  EXPECT_EQ(n["managementAddresses"][0]["address"], "2001:db8::7");
  EXPECT_EQ(n["ipPrefixes"], host::Json::parse(R"(["10.1.0.0/16"])"));
  EXPECT_EQ(n["vtpDomain"], "lab");
  EXPECT_EQ(n["nativeVlan"], 42);
  EXPECT_EQ(n["duplex"], "full");
  EXPECT_EQ(n["voiceVlanReply"], host::Json::parse(R"({"data": 1, "vlan": 100})"));
  // The query frame ended after its data byte, so the VLAN is null rather than 0 and a reader can
  // tell "not sent" from a number.
  EXPECT_EQ(n["voiceVlanQuery"], host::Json::parse(R"({"data": 2, "vlan": null})"));
  EXPECT_EQ(n["powerMilliwatts"], 7500);
  EXPECT_EQ(n["mtu"], 1500);
  EXPECT_EQ(n["trustBitmap"], 0);
  EXPECT_EQ(n["untrustedCos"], 3);
  EXPECT_EQ(n["systemName"], "core1.lab");
  EXPECT_EQ(n["systemObjectId"], "1.3.6.1.4.1.9.1");
  EXPECT_EQ(n["location"], "rack 4");
  EXPECT_EQ(n["locationType"], 1);
  // 26 is 0x1a. The length counts the four bytes of type and length as well as the three of data,
  // giving 7.
  EXPECT_EQ(n["unknownTlvs"], host::Json::parse(R"([{"type": 26, "length": 7}])"));
  EXPECT_EQ(n["cut"], false);
  host::Json const& c = r["interfaces"][0];
  EXPECT_EQ(c["name"], "Ethernet7");
  EXPECT_EQ(c["neighbors"], 1);
  EXPECT_EQ(c["framesReceived"], 1);

  std::string const table = host::neighborsText(r, false);
  // A column is as wide as its widest cell, header included, plus two spaces: "Device ID" has 9
  // characters, so "sw1" is followed by 8 spaces. The capabilities shrink to one letter each here.
  EXPECT_NE(table.find("Device ID  Local Intrfce  Holdtme  Capability  Platform  Port ID\n"
                       "sw1        Ethernet7      120      R S I       WS-C3750  Gi1/0/7\n"),
            std::string::npos)
      << table;
  std::string const detail = host::neighborsText(r, true);
  for (char const* shown : {"Native VLAN: 42", "Software: IOS\n    line 2", "Management addresses: 2001:db8::7 (ipv6)",
                            "Voice VLAN reply: VLAN 100, data 1", "Location: rack 4", "Other TLVs: 26 (7 bytes)",
                            "Power: 7500 mW", "System object id: 1.3.6.1.4.1.9.1"}) {
    EXPECT_NE(detail.find(shown), std::string::npos) << shown << "\n" << detail;
  }
}

TEST_F(NeighborReportTest, WhatANeighbourSendsCannotReachTheTerminalRaw) {
  // The bad bytes are an escape, a DEL, a lone 0xff that is not UTF-8, and 0xc2 0x85, which is
  // well-formed UTF-8 but encodes a control character.
  host::Json const r = reportOf(neighborFrame("evil\x1b[2J\x7f\xff\xc2\x85", "p\nq", 180, textTlv(6, "caf\xc3\xa9")));
  host::Json const& n = r["neighbors"][0];
  // One "?" stands for each replaced byte, so 0x7f, 0xff, 0xc2 and 0x85 give the four at the end.
  // The printable "[2J" stays, harmless without the escape before it.
  EXPECT_EQ(n["deviceId"], "evil?[2J????");
  EXPECT_EQ(n["portId"], "p?q");
  EXPECT_EQ(n["platform"], "caf\xc3\xa9") << "valid UTF-8 stays";
  // A string that is not valid UTF-8 cannot be written as JSON, so a 0xff that got through would
  // make the whole report fail here and not just look odd.
  EXPECT_NO_THROW((void)r.dump());
}

TEST_F(NeighborReportTest, ColumnsLineUpOnATerminalWhateverTheNamesBytes) {
  // Wide, combining and multi-byte names take 2, 0 and 1 columns; the rows' cells must start
  // in the same column as the header's.
  for (Bytes const& f : {neighborFrame("\xe4\xba\xa4\xe6\x8d\xa2\xe6\x9c\xba", "Gi1", 180,
                                      textTlv(6, "\xe5\xb9\xb3\xe5\x8f\xb0")),
                        neighborFrame("e\xcc\x81\xcc\x81", "Gi2"), neighborFrame("caf\xc3\xa9", "Gi3"),
                        neighborFrame("switch-one", "Gi4")}) {
    table_.doReceive(Strand::IntfId("Ethernet7"), f.data(), f.size(), 40);
  }
  host::Json const r = host::neighborsReport(table_, 60);
  std::string const table = host::neighborsText(r, false);
  // Skips whatever is printed above the table, such as a legend, and begins with the header line.
  // The header is plain ASCII, so its byte offsets are also its column numbers.
  std::istringstream lines(table.substr(table.find("Device ID")));
  std::string header;
  std::getline(lines, header);
  std::size_t const local = header.find("Local Intrfce"), port = header.find("Port ID");
  int rows = 0;
  for (std::string row; std::getline(lines, row) && !row.empty(); ++rows) {
    SCOPED_TRACE(row);
    // The search gives a byte offset; only the text before it is measured in terminal columns.
    // None of the device names or platforms contains "Gi", so on the next line the first match is
    // the port cell.
    EXPECT_EQ(host::terminalColumns(row.substr(0, row.find("Ethernet7"))), local);
    EXPECT_EQ(host::terminalColumns(row.substr(0, row.find("Gi"))), port);
  }
  // Without this count the loop would pass when no row was printed at all.
  EXPECT_EQ(rows, 4);
  std::string const status = host::neighborsStatusText(
      [&] {
        // The status starts with the interface's name alone; the neighbours and counters are added
        // to it in place from the same table.
        host::Json s = host::Json::parse(R"({"interfaces": [{"name": "Ethernet7"}]})");
        host::doAddNeighborsToStatus(s, table_);
        return s;
      }());
  std::istringstream statusLines(status.substr(status.find("interface  ")));
  std::getline(statusLines, header);
  std::string row;
  std::getline(statusLines, row);
  // All four neighbours share one row, so its second cell mixes wide, combining and plain names.
  // The match begins with the two-space gap, hence the + 2 to reach the frame count of 4, which
  // must stand under "frames".
  EXPECT_EQ(host::terminalColumns(row.substr(0, row.find("  4 ") + 2)), header.find("frames")) << status;
}

TEST_F(NeighborReportTest, TheStatusTableGetsEachInterfacesNeighboursInOneColumn) {
  Bytes const a = neighborFrame("sw1", "Gi0/1");
  Bytes const b = neighborFrame("sw2", "Gi0/2");
  table_.doReceive(Strand::IntfId("Ethernet1"), a.data(), a.size(), 1);
  table_.doReceive(Strand::IntfId("Ethernet1"), b.data(), b.size(), 1);
  host::Json status = host::Json::parse(R"({"interfaces": [{"name": "Ethernet1"}, {"name": "Ethernet2"}]})");
  host::doAddNeighborsToStatus(status, table_);
  // An interface that heard nothing still gets an empty list and zero counters in the JSON; it is
  // the text table that drops it.
  EXPECT_EQ(status["interfaces"][1]["neighbors"], host::Json::array());
  EXPECT_EQ(status["interfaces"][1]["neighborCounters"]["framesReceived"], 0);
  std::string const text = host::neighborsStatusText(status);
  EXPECT_NE(text.find("interface  neighbors             frames  taken  checksum errors  malformed  over a bound\n"
                      "Ethernet1  sw1 Gi0/1, sw2 Gi0/2  2       2      0                0          0\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Ethernet2"), std::string::npos) << "an interface that heard nothing stays out";
  EXPECT_EQ(host::neighborsStatusText(host::Json::parse(R"({"interfaces": [{"name": "Ethernet1"}]})")), "")
      << "a status from a cdpd without neighbours";
}

int runCommand(std::string const& answer, Args const& args, std::string& out, std::string& err) {
  std::ostringstream o;
  std::ostringstream e;
  std::string asked;
  int const code = host::NeighborsCommand::run(
      args, o, e, [&](std::string const& path, std::string const& request) {
        asked = path + " " + request;
        return answer;
      },
      "/default");
  out = o.str();
  err = e.str();
  auto const control = std::find(args.begin(), args.end(), "--control");
  // What was asked is compared on success alone: a run that ends in a usage error need not have
  // asked the server anything.
  if (code == 0) {
    EXPECT_EQ(asked, (control == args.end() ? "/default" : *(control + 1)) + " neighbors");
  }
  return code;
}

TEST(NeighborsCommand, ShowsWhatTheServerSaysSafely) {
  std::string out, err;
  // In JSON form a control character may appear as an escape but not as a raw byte, so the output
  // still parses and a terminal sees nothing to act on. In text form it becomes "?".
  EXPECT_EQ(runCommand(R"({"neighbors": [{"deviceId": "a\u001b[31m\u007f", "interface": "E1"}]})", {"--json"}, out, err), 0);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find('\x7f'), std::string::npos);
  EXPECT_NE(out.find("\\u001b"), std::string::npos) << out;
  EXPECT_EQ(runCommand(R"({"neighbors": [{"deviceId": "a\u001b[31m", "holdTimeLeft": "x"}]})", {}, out, err), 0);
  EXPECT_NE(out.find("a?[31m"), std::string::npos) << out;
  // Entries that are not objects, and a field of the wrong type, must not make the command fail;
  // the text form has to check each value's type before using it.
  EXPECT_EQ(runCommand(R"({"neighbors": [7, null, {"unknownTlvs": 3}]})", {"--detail", "--control", "/c"}, out, err), 0);
  // An answer with an "error" goes to the error stream with exit code 1, and its control
  // characters are replaced like those in any other text from the server.
  EXPECT_EQ(runCommand(R"({"error": "cdpd runs with --no-neighbors\u001b"})", {}, out, err), 1);
  EXPECT_EQ(err, "cdpd neighbors: cdpd runs with --no-neighbors?\n");
  EXPECT_EQ(runCommand(R"({"time": 1})", {}, out, err), 1);
  EXPECT_NE(err.find("not a neighbours report"), std::string::npos);
  EXPECT_EQ(runCommand("garbage", {}, out, err), 1);
  // The answer "{}" holds no neighbours and would end in exit code 1, so the 2 shows that the bad
  // argument decides.
  EXPECT_EQ(runCommand("{}", {"--bogus"}, out, err), 2);
}

TEST(NeighborsCommand, TheControlSocketAnswersNeighborsBesideStatus) {
  host::ControlRequest::Others const others = {{"neighbors", [] { return std::string(R"({"neighbors": []})"); }}};
  host::ControlRequest r;
  // The newline ends the request. The name is then looked up among the extra requests, while
  // "status" has its own answerer, passed separately.
  r.doTake("neighbors\n");
  EXPECT_EQ(r.answer([] { return std::string("status"); }, others), R"({"neighbors": []})");
  host::ControlRequest unknown;
  unknown.doTake("neighbours\n");
  // The message lists "status" first and then the names in others, so a request added there shows
  // up without changing the text.
  EXPECT_EQ(unknown.answer([] { return std::string(); }, others),
            R"({"error":"unknown request \"neighbours\"; the requests are \"status\", \"neighbors\""})");
}

// Writes a classic pcap file: a 24-byte header, then for each frame a 16-byte record header and
// its bytes. Numbers are stored in the host's byte order. Times are split into seconds and
// microseconds, so 1.5 becomes 1 and 500000. The stream closes on return, so the file is complete
// before a process opens it.
void doWritePcap(std::string const& path, std::vector<std::pair<double, Bytes>> const& frames) {
  std::ofstream out(path, std::ios::binary);
  auto put = [&](std::uint32_t v) { out.write(reinterpret_cast<char const*>(&v), 4); };
  put(0xa1b2c3d4);
  // Two 16-bit fields written as one number: on a little-endian host the 2 lands first and the 4
  // after it, version 2.4.
  put(2 | 4u << 16);
  put(0);
  put(0);
  put(65535);
  put(1);
  for (auto const& [t, f] : frames) {
    put(static_cast<std::uint32_t>(t));
    put(static_cast<std::uint32_t>((t - static_cast<std::uint32_t>(t)) * 1e6));
    // The captured and the original length are equal, since no frame is shortened. They are the
    // last 8 bytes of the record header, which the test of broken files counts on.
    put(static_cast<std::uint32_t>(f.size()));
    put(static_cast<std::uint32_t>(f.size()));
    out.write(reinterpret_cast<char const*>(f.data()), static_cast<std::streamsize>(f.size()));
  }
}

TEST(CdpdNeighbors, FramesFromAFileAreListedAndExpireInVirtualTime) {
  TempFile const in("neighbors-in.pcap");
  TempFile const out("neighbors-out.pcap");
  Bytes bad = neighborFrame("sw9", "Gi0/9");
  // One flipped bit leaves the length as it was but breaks the checksum, so this frame is counted
  // under checksum errors.
  bad.back() ^= 1;
  // By time 10 four frames have come: two taken, one with a bad checksum, one malformed for want
  // of a device ID. The last frame repeats spine2 with hold time 0, which withdraws it at 50; its
  // earlier 180 seconds would have lasted until 184.
  doWritePcap(in.path(), {{1, neighborFrame("spine1", "Ethernet49/1", 30, tlv(0x0a, {0, 42}))},
                          {2, bad},
                          {3, frame(textTlv(3, "no device id"))},
                          {4, neighborFrame("spine2", "Ethernet50/1", 180)},
                          {50, neighborFrame("spine2", "Ethernet50/1", 0)}});
  std::filesystem::path const dir = testing::TempDir();
  CdpdProcess cdpd({"--state", CDP_EXAMPLES_DIR "/switch.json", "--pcap", out.path(), "--virtual-time", "60",
                    "--receive", "Ethernet1=" + in.path(), "--status-at", "10,40,55"},
                   dir, "neighbors-file");
  ASSERT_EQ(cdpd.wait(), 0) << cdpd.err();
  std::string const text = cdpd.out();
  // Cuts out one status report, from its "time" line up to the next one or to the end of the
  // output. If the time is missing, substr throws and the test fails instead of searching the
  // wrong text.
  auto const at = [&](char const* t) {
    std::size_t const from = text.find(std::string("time ") + t);
    std::size_t const to = text.find("\ntime ", from + 1);
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
  };
  EXPECT_NE(at("10.0").find("Ethernet1  spine1 Ethernet49/1, spine2 Ethernet50/1  4       2      1                1"),
            std::string::npos)
      << at("10.0");
  // Heard at 1 with 30 seconds to live: 30 - (10 - 1) = 21 at time 10. The space after it keeps a
  // longer number such as 210 from matching.
  EXPECT_NE(at("10.0").find("spine1     Ethernet1      21 "), std::string::npos) << at("10.0");
  EXPECT_EQ(at("40.0").find("spine1"), std::string::npos) << "its 30 s ran out at 31: " << at("40.0");
  EXPECT_NE(at("40.0").find("spine2"), std::string::npos);
  EXPECT_EQ(at("55.0").find("spine2 "), std::string::npos) << "hold time 0 took it at 50: " << at("55.0");
  // The withdrawal counts as a frame taken, so the totals go from 4 and 2 to 5 and 3 although the
  // list is now empty. The counters outlive the neighbours.
  EXPECT_NE(at("55.0").find("Ethernet1  -          5       3      1                1"), std::string::npos) << at("55.0");
}

// A capture that cannot be opened ends the run with the exit code of a bad option, unlike one that
// breaks off midway, which is played up to that point and ends with 0.
TEST(CdpdNeighbors, AFileThatCannotBeReadIsABadUsage) {
  TempFile const out("neighbors-out2.pcap");
  std::filesystem::path const dir = testing::TempDir();
  CdpdProcess cdpd({"--state", CDP_EXAMPLES_DIR "/switch.json", "--pcap", out.path(), "--virtual-time", "1",
                    "--receive", "Ethernet1=/nonexistent/x.pcap"},
                   dir, "neighbors-nofile");
  EXPECT_EQ(cdpd.wait(), 2);
  EXPECT_NE(cdpd.err().find("/nonexistent/x.pcap: "), std::string::npos) << cdpd.err();
}

}  // namespace

TEST(CdpdNeighbors, AFileThatBreaksOffIsSaidWithTheFramesPlayedBeforeIt) {
  struct Case {
    char const* name;
    std::function<void(std::string&, std::size_t)> spoil;  // the file and its last frame's size
    char const* why;
  };
  // The first case cuts 10 bytes off the last frame, so its record promises more than the file
  // holds. The second removes that frame whole, leaving its record header at the end, and
  // overwrites the captured length, 8 bytes from the end, with 0x7fffffff in little-endian order.
  Case const cases[] = {
      {"cut", [](std::string& b, std::size_t) { b.resize(b.size() - 10); }, "truncated"},
      {"caplen",
       [](std::string& b, std::size_t last) {
         b.resize(b.size() - last);
         b.replace(b.size() - 8, 4, std::string("\xff\xff\xff\x7f", 4));  // a length no capture has
       },
       "capture length"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile const in(std::string("neighbors-broken-") + c.name + ".pcap");
    TempFile const out("neighbors-broken-out.pcap");
    Bytes const last = neighborFrame("spine2", "Ethernet50/1", 180);
    doWritePcap(in.path(), {{1, neighborFrame("spine1", "Ethernet49/1", 180)}, {2, last}});
    std::string bytes;
    {
      // The inner block closes the reader before the file is written again. The writer below is a
      // temporary that closes at the end of its statement, so the child process finds the spoiled
      // bytes on disk.
      std::ifstream f(in.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
    c.spoil(bytes, last.size());
    std::ofstream(in.path(), std::ios::binary | std::ios::trunc) << bytes;
    CdpdProcess cdpd({"--state", CDP_EXAMPLES_DIR "/switch.json", "--pcap", out.path(), "--virtual-time", "5",
                      "--receive", "Ethernet1=" + in.path(), "--status-at", "5"},
                     testing::TempDir(), "neighbors-broken");
    ASSERT_EQ(cdpd.wait(), 0) << cdpd.err();
    std::string const err = cdpd.err();
    EXPECT_NE(err.find("cdpd: " + in.path() + ": "), std::string::npos) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    EXPECT_NE(err.find("(after 1 frame; the rest of the file is not played)\n"), std::string::npos) << err;
    EXPECT_NE(cdpd.out().find("spine1"), std::string::npos) << cdpd.out();
    // The damaged record must not be played in part: spine2 stays out of the list while spine1,
    // complete before it, is shown.
    EXPECT_EQ(cdpd.out().find("spine2"), std::string::npos) << cdpd.out();
  }
}
