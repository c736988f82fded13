// Every entry trace the agent prints, with the function it names: most are derived from the
// compiler's signature, so this pins what each compiler must produce.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness/AgentHarness.h"

namespace {

using Harness::AgentHarness;

// One trace to look for. The bare function name and the message are separate fields of a record,
// and both must match.
struct Expected {
  char const* function;
  char const* message;
};

// The order carries no meaning, as each entry is searched for in all records. A function may be
// listed twice: handlePam has one form with an interface id and one without, told apart by the
// message alone.
constexpr Expected entryTraces[] = {
    {"doInit", "virtual void Cdp::Agent::CdpAgent::doInit()"},
    {"handleInitialized", "void Cdp::Agent::CdpSm::handleInitialized()"},
    {"handleIntfNames", "void Cdp::Agent::CdpSm::handleIntfNames()"},
    {"handleLagNames", "void Cdp::Agent::CdpSm::handleLagNames()"},
    {"handleEthIntfStatus", "void Cdp::Agent::CdpSm::handleEthIntfStatus()"},
    {"handleEthLagIntfStatus", "void Cdp::Agent::CdpSm::handleEthLagIntfStatus()"},
    {"handlePam", "void Cdp::Agent::CdpSm::handlePam(Strand::IntfId) intfId: Ethernet1"},
    {"handlePam", "void Cdp::Agent::CdpSm::handlePam()"},
    {"handleHostName", "void Cdp::Agent::CdpSm::handleHostName()"},
    {"handleSoftwareVersion", "void Cdp::Agent::CdpSm::handleSoftwareVersion()"},
    {"getManagementIpAddr", "const Strand::IpAddr Cdp::Agent::CdpSm::getManagementIpAddr()"},
    {"handleInitialized", "void Cdp::Agent::EthIntfStatusSm::handleInitialized()"},
    {"handleForwardingModel", "void Cdp::Agent::EthIntfStatusSm::handleForwardingModel()"},
    {"doDestroy", "void Cdp::Agent::EthIntfStatusSm::doDestroy()"},
    {"handleInitialized", "void Cdp::Agent::EthLagIntfStatusSm::handleInitialized()"},
    {"handleMember", "void Cdp::Agent::EthLagIntfStatusSm::handleMember()"},
    {"handleMember", "void Cdp::Agent::EthLagIntfStatusSm::handleMember(Strand::IntfId) intfId: Ethernet1"},
    {"doDestroy", "void Cdp::Agent::EthLagIntfStatusSm::doDestroy()"},
    {"handleInitialized", "void Cdp::Agent::CdpPamSm::handleInitialized()"},
    {"handleLinkStatus", "void Cdp::Agent::CdpPamSm::handleLinkStatus()"},
    {"handleTxClock", "void Cdp::Agent::CdpPamSm::handleTxClock()"},
    {"doSendCdpFrame", "void Cdp::Agent::CdpPamSm::doSendCdpFrame()"},
    {"handlePamReadable", "void Cdp::Agent::CdpPamSm::handlePamReadable()"},
    {"encodeIP", "void Cdp::Agent::encodeIP(Strand::IpAddr, char*&) Ip: 10.0.0.1"},
};

/// Runs every handler that prints an entry trace at least once.
void runEveryHandler(AgentHarness& h) {
  // The order below matters: an interface is added before it is enabled, a frame is injected once
  // it is enabled, and the port channel comes after its member.
  h.identity();
  h.start();
  h.addPhy("Ethernet1");
  h.enable("Ethernet1");
  h.advance(1);
  // The content is irrelevant, so 64 zero bytes do: the frame only has to make packet access
  // readable.
  h.backend.doInject(h.id("Ethernet1"), std::vector<U8>(64, 0));
  h.addLag("Port-Channel1", 4, {"Ethernet1"});
  h.enableLag("Port-Channel1");
  // Changes to a single entry reach the handlers that take an interface. These four calls announce
  // a whole collection, to reach the forms without one.
  h.phyDir->intfStatusNotifyAll();
  h.lagDir->intfStatusNotifyAll();
  h.cdpConfig->intfNamesNotifyAll();
  h.cdpConfig->lagNamesNotifyAll();
  h.forwardingModel("Ethernet1", 5);
  // Disabling comes after the steps that need live trackers, since it is what ends them and brings
  // out the doDestroy traces.
  h.disableLag("Port-Channel1");
  h.disable("Ethernet1");
  // Replaces the whole collection, a change that belongs to no single interface, for the
  // handlePam() form without an id.
  h.sm()->pamCollectionIs(Orba::Ptr<Interface::EthDevPamCollection>(new Interface::EthDevPamCollection("other")));
}

TEST(TraceTexts, EveryEntryTraceNamesItsFunctionAndItsSignatureExactly) {
  AgentHarness h;
  runEveryHandler(h);
  auto const& records = h.traces.records();
  for (Expected const& e : entryTraces) {
    bool const found = std::any_of(records.begin(), records.end(), [&](auto const& r) {
      // Equality, not a substring search, so a stray space or a differently placed const fails.
      // Records of failed checks are left out even if their text agrees.
      return r.function == e.function && r.message == e.message && r.file == "CdpAgent" && !r.check;
    });
    // An expectation and not an assertion, so one run lists all missing traces.
    EXPECT_TRUE(found) << e.function << ": " << e.message;
  }
}

}  // namespace
