// CdpSm for the framework's generic interface: its attributes, handlers and free functions.
#include "cdp/CdpSm.h"
#include "orba/Description.h"
#include "trackers/EthIntfStatusSm.h"
#include "trackers/EthLagIntfStatusSm.h"
#include "tx/CdpPamSm.h"

namespace Cdp::Agent {

// Builds the table through which the framework reaches CdpSm by name. Each string stands beside a
// pointer to the member it names, so renaming a C++ method leaves the registered name as it was
// until the string is changed too. Each collection gives two members: an iterator over its
// elements and the lookup of a single one.
Orba::TypeDescription CdpSm::fwkDescription() {
  using Orba::overload;
  using Strand::IntfId;
  // Several handlers have two forms under one name: overload<>() picks the form without arguments
  // and overload<IntfId>() the one for a single interface. Without that choice the address of an
  // overloaded method would be ambiguous. The entries made with function() are free functions, not
  // members; the two selection functions therefore take the CdpSm as their first argument.
  return Orba::Describe<CdpSm>()
      .input("pamCollection", &CdpSm::pamCollection)
      .input("ethPhyIntfStatusDir", &CdpSm::ethPhyIntfStatusDir)
      .input("cdpConfig", &CdpSm::cdpConfig)
      .input("pamDesiredIntfDir", &CdpSm::pamDesiredIntfDir)
      .input("bridgingConfig", &CdpSm::bridgingConfig)
      .input("netStatus", &CdpSm::netStatus)
      .input("ipStatus", &CdpSm::ipStatus)
      .input("ethLagIntfStatusDir", &CdpSm::ethLagIntfStatusDir)
      .input("entMib", &CdpSm::entMib)
      .collection("cdpPamSm", &CdpSm::cdpPamSmIteratorConst, &CdpSm::cdpPamSm)
      .collection("ethLagIntfStatusSm", &CdpSm::ethLagIntfStatusSmIteratorConst, &CdpSm::ethLagIntfStatusSm)
      .collection("ethIntfStatusSm", &CdpSm::ethIntfStatusSmIteratorConst, &CdpSm::ethIntfStatusSm)
      .value("softwareVersion", &CdpSm::softwareVersion)
      .value("hostName", &CdpSm::hostName)
      .value("initialized", &CdpSm::initialized)
      .handler("handleInitialized", &CdpSm::handleInitialized)
      .handler("handleIntfNames", overload<>(&CdpSm::handleIntfNames))
      .handler("handleIntfNames", overload<IntfId>(&CdpSm::handleIntfNames))
      .handler("handleLagNames", overload<>(&CdpSm::handleLagNames))
      .handler("handleLagNames", overload<IntfId>(&CdpSm::handleLagNames))
      .handler("handleEthIntfStatus", overload<>(&CdpSm::handleEthIntfStatus))
      .handler("handleEthIntfStatus", overload<IntfId>(&CdpSm::handleEthIntfStatus))
      .handler("handleEthLagIntfStatus", overload<>(&CdpSm::handleEthLagIntfStatus))
      .handler("handleEthLagIntfStatus", overload<IntfId>(&CdpSm::handleEthLagIntfStatus))
      .handler("handlePam", overload<>(&CdpSm::handlePam))
      .handler("handlePam", overload<IntfId>(&CdpSm::handlePam))
      .handler("handleHostName", &CdpSm::handleHostName)
      .handler("handleSoftwareVersion", &CdpSm::handleSoftwareVersion)
      .handler("getManagementIpAddr", &CdpSm::getManagementIpAddr)
      .function("cdpSmFactory", &cdpSmFactory)
      .function("handleCdpConfigOrIntfStatus", &handleCdpConfigOrIntfStatus)
      .function("handleCdpConfigOrLagIntfStatus", &handleCdpConfigOrLagIntfStatus);
}

}  // namespace Cdp::Agent
