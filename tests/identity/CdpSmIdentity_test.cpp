// The switch's identity as CdpSm works it out: host name, software version, management address.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "harness/AgentHarness.h"

namespace {

using Harness::AgentHarness;

// Dereferences the parse result unchecked, so it is meant for well-formed literals only.
Strand::IpAddr ip(char const* text) { return *Strand::IpAddr::parse(text); }

void fixedSystem(AgentHarness& h, std::string const& rev) {
  h.entMib->fixedSystemIs(Orba::Ptr<EntityMib::FixedSystem const>(new EntityMib::FixedSystem("fixed", rev)));
}

/// A chassis with a card in each of `slots` (slot index, revision); the revision "none"
/// leaves that slot empty.
void chassis(AgentHarness& h, std::vector<std::pair<U32, std::string>> const& slots) {
  Orba::Ptr<EntityMib::Chassis> c(new EntityMib::Chassis("chassis"));
  for (auto const& [index, rev] : slots) {
    Orba::Ptr<EntityMib::CardSlot> slot(new EntityMib::CardSlot(EntityMib::ParentIndex(index)));
    // The slot itself is still added when the revision is "none", which makes an empty slot
    // different from a slot index that is absent.
    if (rev != "none") slot->cardIs(Orba::Ptr<EntityMib::Card const>(new EntityMib::Card("card", rev)));
    c->cardSlotIs(slot);
  }
  h.entMib->chassisIs(c);
}

void ipIntf(AgentHarness& h, char const* name, char const* addr) {
  h.ipStatus->ipIntfStatusIs(Orba::Ptr<Ip::IpIntfStatus const>(new Ip::IpIntfStatus(h.id(name), ip(addr))));
}

/// Puts `Fru::slotId()` back to its default.
struct SlotIdGuard {
  // The slot id is process-wide, so a test that changes it would otherwise affect the tests that
  // run after it.
  ~SlotIdGuard() { Fru::slotIdIs(1); }
};

// ---- host name

struct HostNameCase {
  std::string host;
  std::string domain;
  std::string expected;
};

// The dot depends on the domain alone: an empty domain adds none, while an empty host with "corp"
// still gives ".corp". The cut to 80 bytes comes after the joining, so a 79-byte host keeps its
// dot and loses all of "dom".
TEST(Identity, HostNameJoinsTheDomainAndKeepsEightyBytes) {
  std::string const h60(60, 'h'), d39(39, 'd');
  std::vector<HostNameCase> const cases = {
      {"sw1", "", "sw1"},
      {"sw1", "lab.x", "sw1.lab.x"},
      {"", "corp", ".corp"},
      {h60, d39, (h60 + "." + d39).substr(0, 80)},            // 100 bytes joined
      {std::string(79, 'h'), "dom", std::string(79, 'h') + "."},  // the cut falls right after "."
      {std::string(80, 'h'), "", std::string(80, 'h')},
      {std::string(81, 'h'), "", std::string(80, 'h')},
      // bytes, not characters: the frame's own shortening is what keeps characters whole
      {std::string(78, 'h') + "\xE2\x82\xAC", "", std::string(78, 'h') + "\xE2\x82"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE("host '" + c.host + "' domain '" + c.domain + "'");
    // A new harness for each case keeps the traces of one case out of the exact comparison in the
    // next.
    AgentHarness h;
    // Both names are set before `start`, so the value checked is the one worked out at start-up.
    h.netStatus->hostnameIs(c.host);
    h.netStatus->domainNameIs(c.domain);
    h.start();
    EXPECT_EQ(h.sm()->hostName(), c.expected);
    // Comparing the whole list also proves that the name was written once only, and already cut to
    // length.
    EXPECT_EQ(h.traces.messages("host name "), std::vector<std::string>{"host name " + c.expected});
  }
}

TEST(Identity, HostNameFollowsTheHostNameButNotTheDomainAlone) {
  AgentHarness h;
  h.netStatus->hostnameIs("sw1");
  h.start();
  auto& sm = *h.sm();
  // The new domain is stored but not acted on; it shows up below, when the next host name change
  // joins both names again.
  h.netStatus->domainNameIs("corp");
  EXPECT_EQ(sm.hostName(), "sw1") << "a domain change alone is not followed";
  h.netStatus->hostnameIs("sw2");
  EXPECT_EQ(sm.hostName(), "sw2.corp");
  // One call comes from the start and one from "sw2"; a third would mean that the domain change
  // had triggered the handler.
  EXPECT_EQ(h.traces.count("void Cdp::Agent::CdpSm::handleHostName()", 8), 2u);
}

// ---- software version

struct VersionCase {
  std::string revision;
  std::string expected;
};

// The first dash ends the version, so "4.30.1F-1-abc" gives "4.30.1F" and not "4.30.1F-1". A
// leading dash leaves an empty version, and a revision without a dash is taken whole.
TEST(Identity, SoftwareVersionIsTheRevisionUpToItsFirstDash) {
  std::vector<VersionCase> const cases = {
      {"2.5-7", "2.5"}, {"2.5", "2.5"}, {"4.30.1F-1-abc", "4.30.1F"}, {"-7", ""}, {"", ""}, {"2.5-", "2.5"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE("revision '" + c.revision + "'");
    AgentHarness h;
    fixedSystem(h, c.revision);
    h.start();
    EXPECT_EQ(h.sm()->softwareVersion(), c.expected);
    EXPECT_EQ(h.traces.messages("Software Version "), std::vector<std::string>{"Software Version " + c.expected});
  }
}

TEST(Identity, ChassisGivesTheRevisionOfTheCardInThisProcessSlot) {
  // Declared first so that it is destroyed last, restoring the slot id on every way out of the
  // test, a failed assertion included.
  SlotIdGuard guard;
  struct Case {
    U32 slotId;
    std::vector<std::pair<U32, std::string>> slots;
    std::string expected;
  };
  std::vector<Case> const cases = {
      {1, {{1, "3.1-2"}, {2, "9.9-1"}}, "3.1"},
      {2, {{1, "3.1-2"}, {2, "9.9-1"}}, "9.9"},
      {3, {{1, "3.1-2"}, {2, "9.9-1"}}, ""},  // no slot with that id
      {2, {{1, "3.1-2"}, {2, "none"}}, ""},   // the slot holds no card
  };
  for (auto const& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slotId));
    AgentHarness h;
    // Has to come before `start`, because the version is looked up for the slot id in force at
    // that moment.
    Fru::slotIdIs(c.slotId);
    chassis(h, c.slots);
    h.start();
    EXPECT_EQ(h.sm()->softwareVersion(), c.expected);
    // A chassis without a matching card is a final answer: the empty version is written and no
    // wait is announced. Only an entity MIB with neither a chassis nor a fixed system leads to
    // waiting.
    EXPECT_TRUE(h.traces.has("Software Version ", 8));
    EXPECT_FALSE(h.traces.has("Waiting for entMib to stabilize."));
  }
}

TEST(Identity, FixedSystemWinsOverAChassis) {
  AgentHarness h;
  // Both sources are present with different revisions, so "1.0" can only have come from the fixed
  // system.
  fixedSystem(h, "1.0-7");
  chassis(h, {{1, "3.1-2"}});
  h.start();
  EXPECT_EQ(h.sm()->softwareVersion(), "1.0");
}

TEST(Identity, EmptyEntityMibIsWaitedFor) {
  AgentHarness h;
  h.start();
  auto& sm = *h.sm();
  EXPECT_TRUE(h.traces.has("Waiting for entMib to stabilize.", 8));
  EXPECT_FALSE(h.traces.has("Software Version ")) << "nothing is written while waiting";
  EXPECT_EQ(sm.softwareVersion(), "");
  chassis(h, {{1, "3.1-2"}});
  // The handler is called directly, so this checks the second look at the MIB and not what
  // triggers it.
  sm.handleSoftwareVersion();
  EXPECT_EQ(sm.softwareVersion(), "3.1");
}

// ---- management address

struct ManagementCase {
  char const* what;
  std::vector<std::pair<char const*, char const*>> intfs;
  char const* expected;
};

TEST(Identity, ManagementAddressIsTheFirstQualifyingInterfaceInNameOrder) {
  std::vector<ManagementCase> const cases = {
      {"no IP interface", {}, "0.0.0.0"},
      {"only Management1", {{"Management1", "10.0.0.5"}}, "10.0.0.5"},
      {"Management0 without address stops the walk",
       {{"Management0", "0.0.0.0"}, {"Management1", "10.0.0.1"}},
       "0.0.0.0"},
      {"Management1 without address is passed over",
       {{"Management1", "0.0.0.0"}, {"Management2", "10.0.0.6"}},
       "10.0.0.6"},
      {"the earlier name wins", {{"Management2", "10.0.0.6"}, {"Management1", "10.0.0.1"}}, "10.0.0.1"},
      {"Management0 with address", {{"Ethernet1", "10.1.1.1"}, {"Management0", "10.0.0.9"}}, "10.0.0.9"},
      {"other interfaces never count", {{"Ethernet1", "10.1.1.1"}, {"Vlan1", "10.2.2.2"}}, "0.0.0.0"},
      {"names that are not exactly Management0/1/2",
       {{"Management3", "10.0.0.3"},
        {"Management10", "10.0.0.10"},
        {"Management01", "10.0.0.11"},
        {"management1", "10.0.0.12"},
        {"MANAGEMENT0", "10.0.0.13"},
        {"Management1.1", "10.0.0.14"},
        {"Management", "10.0.0.15"}},
       "0.0.0.0"},
      {"the walk goes on past look-alikes", {{"Management1.1", "10.0.0.14"}, {"Management2", "10.0.0.6"}}, "10.0.0.6"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    AgentHarness h;
    for (auto const& [name, addr] : c.intfs) ipIntf(h, name, addr);
    h.start();
    // Drops what start-up traced, so that the comparison below sees only the lines of the one call
    // under test.
    h.traces.clear();
    EXPECT_EQ(h.sm()->getManagementIpAddr(), ip(c.expected));
    EXPECT_EQ(h.traces.messages(),
              (std::vector<std::string>{"const Strand::IpAddr Cdp::Agent::CdpSm::getManagementIpAddr()",
                                        std::string("Management Ip: ") + c.expected}));
  }
}

// Interfaces are added and removed between calls without any handler being run, so each answer
// must come from the current collection. Deleting Management1 brings Management2's address back.
TEST(Identity, ManagementAddressIsWorkedOutAfreshEachTime) {
  AgentHarness h;
  h.start();
  auto& sm = *h.sm();
  EXPECT_EQ(sm.getManagementIpAddr(), ip("0.0.0.0"));
  ipIntf(h, "Management2", "10.0.0.6");
  EXPECT_EQ(sm.getManagementIpAddr(), ip("10.0.0.6"));
  ipIntf(h, "Management1", "10.0.0.1");
  EXPECT_EQ(sm.getManagementIpAddr(), ip("10.0.0.1"));
  h.ipStatus->ipIntfStatusDel(h.id("Management1"));
  EXPECT_EQ(sm.getManagementIpAddr(), ip("10.0.0.6"));
}

// ---- missing inputs

TEST(Identity, MissingInputsCountAsEmpty) {
  // The harness is never started here; it is present for its traces, while the object under test
  // is built directly with null inputs.
  AgentHarness h;
  Orba::Ptr<Interface::EthDevPamCollection> pams(new Interface::EthDevPamCollection("pams"));
  auto sm = Cdp::Agent::cdpSmFactory(pams, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(sm->hostName(), "");
  EXPECT_EQ(sm->softwareVersion(), "");
  EXPECT_TRUE(h.traces.has("Waiting for entMib to stabilize.", 8));
  EXPECT_EQ(sm->getManagementIpAddr(), ip("0.0.0.0"));
}

}  // namespace
