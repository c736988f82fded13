/*
 * Checks how the text of a state file becomes the canonical state, in which every path is present,
 * defaults are filled in and each value has one spelling. Good texts are compared with the
 * expected JSON, bad ones with the whole message, including line and column. The table of bad
 * texts serves two tests: one parses a text and then checks it, the other loads it through a state
 * file that checks while parsing, and both must complain in the same words.
 */
#include "host/state/CanonicalState.h"

#include <gtest/gtest.h>

#include "InputErrorOf.h"
#include "TempFile.h"
#include "host/json/JsonDocument.h"
#include "host/state/StateFile.h"

using host::CanonicalOptions;
using host::Json;
using host::JsonDocument;
using host::JsonPointer;

namespace {

// Parses the text under the name s.json and then checks it. The checker knows a value by its JSON
// pointer; the document turns that into a line and column, so it has to stay alive until the check
// is over.
Json canonicalOf(std::string const& text, CanonicalOptions options = {}) {
  JsonDocument const doc = JsonDocument::fromText(text, "s.json");
  return host::canonicalState(
      doc.value(), [&](JsonPointer const& at, std::string_view what) { return doc.errorAt(at, what); }, options);
}

// The state is thrown away, as only the complaint counts. Use it for texts that are known to be
// bad.
std::string canonicalError(std::string const& text) { return inputErrorOf([&] { canonicalOf(text); }); }

TEST(CanonicalState, theEmptyStateHoldsEveryPathWithTheEntitiesDefaults) {
  Json const expected = Json::parse(R"({
    "bridging/config": {"bridgeMacAddr": "00:00:00:00:00:00"},
    "sys/net/status": {"hostname": "", "domainName": ""},
    "hardware/entmib": {},
    "slotId": 1,
    "ip/status": {"ipIntfStatus": {}},
    "interface/status/all": {"intfStatus": {}},
    "interface/status/local": {"intfStatus": {}},
    "interface/status/eth/phy/all": {"intfStatus": {}},
    "interface/status/eth/lag": {"intfStatus": {}},
    "l2discovery/cdp/config": {"intfNames": {}, "lagNames": {}}
  })");
  EXPECT_EQ(host::emptyCanonicalState(), expected);
  // Comparing the dumped text adds the order of the keys to the comparison, which the changes
  // depend on.
  EXPECT_EQ(canonicalOf("{}").dump(), expected.dump()) << "the order changes are applied in";
}

// Ethernet1 gives its codes by name, "Down" with a capital, and leaves out its address; Ethernet2
// gives numbers. In the entity table one slot has an empty card and the other has no card.
TEST(CanonicalState, namesAndSpellingsBecomeOneForm) {
  Json const c = canonicalOf(R"({
    "bridging/config": {"bridgeMacAddr": "00-1A-2b-33-44-55"},
    "interface/status/eth/phy/all": {"intfStatus": {
      "Ethernet1": {"linkStatus": "Down", "forwardingModel": "bridged"},
      "Ethernet2": {"addr": "02:00:00:00:00:02", "linkStatus": 7, "forwardingModel": -3}}},
    "interface/status/eth/lag": {"intfStatus": {"Port-Channel1": {"forwardingModel": "routed", "member": ["Ethernet2"]}}},
    "hardware/entmib": {"chassis": {"cardSlot": {"1": {"card": {}}, "2": {}}}},
    "slotId": 2
  })");
  // Dashes become colons and capitals become small letters, so two spellings of one address
  // compare equal.
  EXPECT_EQ(c["bridging/config"]["bridgeMacAddr"], "00:1a:2b:33:44:55");
  // "Down" is 1 and "bridged" is 4, and the address left out is filled in as all zeros.
  EXPECT_EQ(c["interface/status/eth/phy/all"]["intfStatus"]["Ethernet1"],
            Json::parse(R"({"addr": "00:00:00:00:00:00", "linkStatus": 1, "forwardingModel": 4})"));
  // 7 has no name but fits in 32 bits, so it passes unchanged, as does the negative -3 below.
  // Names are a convenience and not the limit of what is accepted.
  EXPECT_EQ(c["interface/status/eth/phy/all"]["intfStatus"]["Ethernet2"]["linkStatus"], 7) << "any code is kept";
  EXPECT_EQ(c["interface/status/eth/phy/all"]["intfStatus"]["Ethernet2"]["forwardingModel"], -3);
  EXPECT_EQ(c["interface/status/eth/lag"]["intfStatus"]["Port-Channel1"],
            Json::parse(R"({"forwardingModel": 5, "member": ["Ethernet2"]})"));
  // An empty card gains its default softwareRev, but a slot without a card does not gain a card:
  // an absent card stays distinct from one with no revision.
  EXPECT_EQ(c["hardware/entmib"], Json::parse(R"({"chassis": {"cardSlot": {"1": {"card": {"softwareRev": ""}}, "2": {}}}})"));
  EXPECT_EQ(c["slotId"], 2);
}

// With the option set, an Ethernet interface that has no entry of its own gets one with an empty
// device name. Ethernet1 keeps the device it was given, and the port channel gets nothing. Without
// the option the one written entry is all there is.
TEST(CanonicalState, backendsWithoutDevicesGetAnEntryForEveryEthernetInterface) {
  std::string const text = R"({
    "interface/status/all": {"intfStatus": {"Ethernet1": {"deviceName": "veth0"}}},
    "interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {}, "Ethernet2": {}}},
    "interface/status/eth/lag": {"intfStatus": {"Port-Channel1": {}}}
  })";
  Json const devices = Json::parse(R"({"Ethernet1": {"deviceName": "veth0"}, "Ethernet2": {"deviceName": ""}})");
  EXPECT_EQ(canonicalOf(text, {.deviceForEveryPhy = true})["interface/status/all"]["intfStatus"], devices);
  EXPECT_EQ(canonicalOf(text)["interface/status/all"]["intfStatus"].size(), 1U);
}

TEST(CanonicalState, aChassisWithoutSlotsAndANegativeZeroAreGood) {
  EXPECT_EQ(canonicalOf(R"({"hardware/entmib": {"chassis": {}}})")["hardware/entmib"],
            Json::parse(R"({"chassis": {"cardSlot": {}}})"));
  // A minus sign alone does not make a number negative: -0 is accepted as 0, while -1 is among the
  // bad cases.
  EXPECT_EQ(canonicalOf(R"({"slotId": -0})")["slotId"], 0) << "-0 is the number 0";
  EXPECT_EQ(canonicalOf(R"({"interface/status/eth/phy/all": {"intfStatus": {"E1": {"linkStatus": -0}}}})")
                ["interface/status/eth/phy/all"]["intfStatus"]["E1"]["linkStatus"], 0);
}

// Joins the piece to itself times over; zero or less gives an empty string.
std::string repeated(std::string const& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A text that must be refused and the full message it must give, compared exactly, so a change of
// wording has to be made here too.
struct BadCase {
  std::string text;
  std::string expected;  // for a file named s.json
};

// A position is that of the value's first character, even when the complaint is about its key: in
// {"slotId": "1"} the value starts at column 12. Columns count characters and not bytes, so thirty
// two-byte letters move the column by 30. Numbers are tried just past their limits: 2147483648 for
// a signed 32-bit code and 4294967296 for a slot. The slot "01" is refused although it would read
// as 1, which leaves one spelling for each slot.
std::vector<BadCase> const& badCases() {
  static std::vector<BadCase> const cases = {
      {"[]", "s.json:1:1: a state file is a JSON object whose keys are state-database paths"},
      {"{\n \"bridging\": {}}",
       "s.json:2:14: unknown path \"bridging\"; known paths: bridging/config, sys/net/status, hardware/entmib, "
       "slotId, ip/status, interface/status/all, interface/status/local, interface/status/eth/phy/all, "
       "interface/status/eth/lag, l2discovery/cdp/config"},
      {R"({"cell/0/interface/status/local": {}})",
       "s.json:1:35: write the cell-local path \"cell/0/interface/status/local\" without its cell: "
       "\"interface/status/local\""},
      {R"({"sys/net/status": []})", "s.json:1:20: \"sys/net/status\" must be an object, not an array"},
      {R"({"sys/net/status": {"hostname": 5}})", "s.json:1:33: \"hostname\" must be text, not 5"},
      {R"({"sys/net/status": {"hostName": "x"}})",
       "s.json:1:33: unknown field \"hostName\" in \"sys/net/status\"; known: hostname, domainName"},
      {R"({"bridging/config": {"bridgeMacAddr": "00:11:22:33:44"}})",
       "s.json:1:39: bad MAC address \"00:11:22:33:44\"; expected six hexadecimal pairs such as "
       "\"00:11:22:33:44:55\""},
      {R"({"bridging/config": {"bridgeMacAddr": null}})",
       "s.json:1:39: bad MAC address null; expected six hexadecimal pairs such as \"00:11:22:33:44:55\""},
      {R"({"ip/status": {"ipIntfStatus": {"Management1": "10.0.0"}}})",
       "s.json:1:48: bad IPv4 address \"10.0.0\"; expected dotted decimal such as \"10.0.0.1\""},
      {R"({"ip/status": {"ipIntfStatus": ["10.0.0.1"]}})",
       "s.json:1:32: \"ipIntfStatus\" must be an object keyed by interface name, not an array"},
      {R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": true}}}})",
       "s.json:1:78: \"linkStatus\" must be one of unknown, down, up or a 32-bit code, not true"},
      {R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": 2.5}}}})",
       "s.json:1:78: \"linkStatus\" must be one of unknown, down, up or a 32-bit code, not 2.5"},
      {R"({"interface/status/eth/phy/all": {"intfStatus": {"E1": {"forwardingModel": 2147483648}}}})",
       "s.json:1:76: \"forwardingModel\" must be one of invalid, unknown, dataLink, layer1, bridged, routed or a "
       "32-bit code, not 2147483648"},
      {R"({"interface/status/eth/phy/all": {"intfStatus": {"": {}}}})",
       "s.json:1:54: interface name \"\" must be non-empty, without spaces"},
      {R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet 1": {}}}})",
       "s.json:1:64: interface name \"Ethernet 1\" must be non-empty, without spaces"},
      {R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"speed": 1}}}})",
       "s.json:1:73: unknown field \"speed\" in an Ethernet interface status; known: addr, linkStatus, "
       "forwardingModel"},
      {R"({"interface/status/all": {"intfStatus": {"Ethernet1": "veth0"}}})",
       "s.json:1:55: an interface status must be an object, not \"veth0\""},
      {R"({"interface/status/eth/lag": {"intfStatus": {"Po1": {"member": "Ethernet1"}}}})",
       "s.json:1:64: \"member\" must be a list of interface names, not \"Ethernet1\""},
      {R"({"interface/status/eth/lag": {"intfStatus": {"Po1": {"member": ["E1", 2]}}}})",
       "s.json:1:71: a member is an interface name, not 2"},
      {R"({"interface/status/eth/lag": {"intfStatus": {"Po1": {"member": ["E1", "E1"]}}}})",
       "s.json:1:71: member \"E1\" is listed twice"},
      {R"({"l2discovery/cdp/config": {"intfNames": {"Ethernet1": "yes"}}})",
       "s.json:1:56: CDP is enabled with true or false, not \"yes\""},
      {R"({"hardware/entmib": {"fixedSystem": {"softwareRev": 1}}})",
       "s.json:1:53: \"softwareRev\" must be text, not 1"},
      {R"({"hardware/entmib": {"chassis": {"cardSlot": {"01": {}}}}})",
       "s.json:1:53: card slot \"01\" must be a slot number such as \"1\""},
      {R"({"hardware/entmib": {"chassis": {"cardSlot": {"4294967296": {}}}}})",
       "s.json:1:61: card slot \"4294967296\" must be a slot number such as \"1\""},
      {R"({"hardware/entmib": {"chassis": {"cardSlot": {"1": {"card": {"rev": ""}}}}}})",
       "s.json:1:69: unknown field \"rev\" in a card; known: softwareRev"},
      {R"({"slotId": "1"})", "s.json:1:12: \"slotId\" must be a slot number from 0 to 4294967295, not \"1\""},
      {R"({"slotId": -1})", "s.json:1:12: \"slotId\" must be a slot number from 0 to 4294967295, not -1"},
      // Keys are shown as JSON writes them, so that every message is one line.
      {R"({"a\nb": 1})", "s.json:1:10: unknown path \"a\\nb\"; known paths: bridging/config, sys/net/status, "
                         "hardware/entmib, slotId, ip/status, interface/status/all, interface/status/local, "
                         "interface/status/eth/phy/all, interface/status/eth/lag, l2discovery/cdp/config"},
      {R"({"cell/0/ip\rx": 1})", "s.json:1:18: unknown path \"cell/0/ip\\rx\"; known paths: bridging/config, "
                                 "sys/net/status, hardware/entmib, slotId, ip/status, interface/status/all, "
                                 "interface/status/local, interface/status/eth/phy/all, interface/status/eth/lag, "
                                 "l2discovery/cdp/config"},
      {R"({"sys/net/status": {"\f": 1}})", "s.json:1:27: unknown field \"\\f\" in \"sys/net/status\"; known: hostname, domainName"},
      {R"({"hardware/entmib": {"chassis": {"cardSlot": {"\u001b[2J": {}}}}})",
       "s.json:1:60: card slot \"\\u001b[2J\" must be a slot number such as \"1\""},
      // A long name is cut on a character boundary, its length said.
      {"{\"" + std::string(5000, 'k') + "\": 1}",
       "s.json:1:5006: unknown path \"" + std::string(37, 'k') + "\"... (5000 bytes); known paths: bridging/config, "
       "sys/net/status, hardware/entmib, slotId, ip/status, interface/status/all, interface/status/local, "
       "interface/status/eth/phy/all, interface/status/eth/lag, l2discovery/cdp/config"},
      {R"({"sys/net/status": {")" + repeated("\u00e9", 30) + R"(": 1}})",
       "s.json:1:55: unknown field \"" + repeated("\u00e9", 18) + "\"... (60 bytes) in \"sys/net/status\"; known: "
       "hostname, domainName"},
      {R"({"ip/status": {"ipIntfStatus": {"M1": "1.2.3.4\u0000junk"}}})",
       "s.json:1:39: bad IPv4 address \"1.2.3.4\\u0000junk\"; expected dotted decimal such as \"10.0.0.1\""},
      {R"({"bridging/config": {"bridgeMacAddr": "00:11:22:33:44:55\u0000"}})",
       "s.json:1:39: bad MAC address \"00:11:22:33:44:55\\u0000\"; expected six hexadecimal pairs such as "
       "\"00:11:22:33:44:55\""},
  };
  // Built on the first call and then shared by reference, so a test that wants more cases has to
  // copy the list.
  return cases;
}

TEST(CanonicalState, theFirstBadValueIsNamedWhereItIsWritten) {
  for (BadCase const& c : badCases()) EXPECT_EQ(inputErrorOf([&] { canonicalOf(c.text); }), c.expected) << c.text;
}

/// A state file's entries are checked while it is parsed: the state and the first complaint
/// must be the ones the plain parse and check give.
TEST(CanonicalState, aStateFileCheckedAsItIsParsedSaysWhatThePlainCheckSays) {
  // A copy, because three more cases are added below.
  std::vector<BadCase> cases = badCases();
  // An entry is bad, and so is something the plain check looks at first or a later byte.
  std::string const badEntry = R"("interface/status/eth/phy/all": {"intfStatus": {"E1": {"speed": 1}}})";
  // Each text holds a bad entry and a second mistake after it. Checking while parsing meets the
  // entry first, yet the plain check would complain of the other one, so the early complaint has
  // to be held back until the rest has been read. The expected message comes from the plain check
  // itself.
  for (std::string const& text : {"{" + badEntry + R"(, "bridging/config": {"bridgeMacAddr": "x"}})",
                                   "{" + badEntry + R"(, "bridging": {}})", "{" + badEntry + ", "}) {
    cases.push_back({text, canonicalError(text)});
  }
  // These three lines prove that the added cases are the intended ones. If the plain check named
  // the bad entry instead, the comparison below would still pass but would no longer test which
  // complaint wins. The MAC address wins although it is written later, because its path comes
  // earlier in the order of the parts.
  EXPECT_NE(cases[cases.size() - 3].expected.find("bad MAC address"), std::string::npos) << "a part checked before";
  EXPECT_NE(cases[cases.size() - 2].expected.find("unknown path"), std::string::npos) << "paths are checked first";
  EXPECT_NE(cases[cases.size() - 1].expected.find("syntax error"), std::string::npos) << "a later byte";
  for (BadCase const& c : cases) {
    TempFile const file("s.json", c.text);
    std::string expected = c.expected;
    // The messages in the table begin with s.json, whereas the file has a path of its own, so that
    // leading name is exchanged for the real one.
    expected.replace(0, std::string("s.json").size(), file.path());
    EXPECT_EQ(inputErrorOf([&] { host::StateFile(file.path()).doLoad(); }), expected) << c.text;
  }
  // The paths are written out of canonical order, the port channel's before the Ethernet one, and
  // E2 comes before E1. Values use loose spellings, "Up" and an address with dashes, so a loader
  // that kept entries as they were read would be noticed.
  std::string const good = R"({"interface/status/eth/lag": {"intfStatus": {"Po1": {"member": ["E2", "E1"]}}},
    "interface/status/eth/phy/all": {"intfStatus": {"E2": {"linkStatus": "Up"}, "E1": {"addr": "02-00-00-00-00-0A"}}},
    "ip/status": {"ipIntfStatus": {"M1": "10.0.0.1"}}, "l2discovery/cdp/config": {"intfNames": {"E2": true}},
    "sys/net/status": {"hostname": "sw"}})";
  TempFile const file("good.json", good);
  Json const loaded = host::StateFile(file.path()).doLoad();
  EXPECT_EQ(loaded, canonicalOf(good));
  // The text comparison also covers key order: E2 has to stay ahead of E1 and must not be sorted
  // behind it.
  EXPECT_EQ(loaded.dump(), canonicalOf(good).dump()) << "entries in the order written";
}

}  // namespace
