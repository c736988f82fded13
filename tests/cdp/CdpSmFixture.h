#pragma once
// A `CdpSm` over the harness's state database with its own desired directory and packet-access
// collection and no packet-access manager: every directory write and every packet-access
// entry is the test's to see and to make.
#include <gtest/gtest.h>

#include <string>

#include "cdp/CdpSm.h"
#include "harness/AgentHarness.h"

namespace CdpTest {

class CdpSmFixture : public ::testing::Test {
 protected:
  static Strand::IntfId id(std::string const& name) { return Strand::IntfId(name); }
  Orba::Ptr<Cdp::Agent::CdpSm> make() {
    return Cdp::Agent::cdpSmFactory(pams, h.phyDir, h.cdpConfig, desired, h.bridging, h.netStatus, h.ipStatus,
                                    h.lagDir, h.entMib);
  }
  bool isDesired(std::string const& name) const { return desired->intfDesired(id(name)); }
  U64 writes() const { return desired->writes(); }
  /// An Ethernet status that is in no directory (a stale or foreign entity).
  static Orba::Ptr<Interface::EthPhyIntfStatus> loosePhy(std::string const& name, S32 forwardingModel) {
    Orba::Ptr<Interface::EthPhyIntfStatus> s(new Interface::EthPhyIntfStatus(id(name)));
    s->forwardingModelIs(forwardingModel);
    return s;
  }

  Harness::AgentHarness h;
  Orba::Ptr<Interface::EthDevPamCollection> pams{new Interface::EthDevPamCollection("pams")};
  Orba::Ptr<Interface::PamDesiredIntfDir> desired{new Interface::PamDesiredIntfDir("desired")};
  Orba::Ptr<Cdp::Agent::CdpSm> sm = make();
};

}  // namespace CdpTest
