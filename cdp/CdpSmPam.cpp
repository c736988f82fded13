// The transmitter lifecycle (see CdpSm.h). Checks that fail are reported and the collection is
// then brought back in line with `intfPam`, so that one notification in an unexpected order
// costs no interface its CDP.
#include <vector>

#include "trace/CdpTrace.h"
#include "cdp/CdpSm.h"
#include "orba/ActivityManagerConfig.h"
#include "tx/CdpPamSm.h"

namespace Cdp::Agent {

namespace {

/// The clock every transmitter shares; the activity manager's configuration is made on demand.
Orba::Ptr<Orba::Clock const> sharedTxClock() {
  if (!Orba::Entity::singletonExists(Orba::ActivityManagerConfig::fwkTypeStatic().name())) {
    CDP_TRACE(5, "handlePam", "Creating the activity manager configuration");
  }
  return Orba::ActivityManagerConfig::singleton()->clock();
}

Orba::Ptr<Strand::Pam> intfPamOf(CdpSm const& sm, Strand::IntfId intfId) {
  Orba::Ptr<Interface::EthDevPamCollection> const pams = sm.pamCollection();
  return pams ? pams->intfPam(intfId) : nullptr;
}

Orba::Ptr<Interface::EthPhyIntfStatus const> ethPhyIntfStatusOf(CdpSm const& sm, Strand::IntfId intfId) {
  Orba::Ptr<Interface::AllEthPhyIntfStatusDir const> const dir = sm.ethPhyIntfStatusDir();
  return dir ? dir->intfStatus(intfId) : nullptr;
}

bool builtOn(CdpPamSm const& tx, CdpSm const& sm, Orba::Ptr<Strand::EthDevPam> const& pam,
             Orba::Ptr<Interface::EthPhyIntfStatus const> const& status) {
  return tx.bridgingConfig() == sm.bridgingConfig() && tx.pam() == pam && tx.ethPhyIntfStatus() == status &&
         tx.txClock() == sharedTxClock();
}

/// Leaves `intfId` with a transmitter built on `pam` and `status` when both are present, and
/// with none otherwise; a transmitter already built on them stays untouched.
void transmitterIs(CdpSm& sm, Strand::IntfId intfId, Orba::Ptr<Strand::EthDevPam> const& pam,
                   Orba::Ptr<Interface::EthPhyIntfStatus const> const& status) {
  bool const wanted = pam && status;
  if (Orba::Ptr<CdpPamSm> const held = sm.cdpPamSm(intfId)) {
    if (wanted && builtOn(*held, sm, pam, status)) return;
    if (wanted) CDP_TRACE(9, "handlePam", "Replacing cdpPamSm " << intfId);
    else CDP_TRACE(8, "handlePam", "Delete cdpPamSm " << intfId);
    sm.cdpPamSmDel(intfId);
  }
  if (wanted) sm.cdpPamSmIs(intfId, sm.bridgingConfig(), pam, sharedTxClock(), status);
}

}  // namespace

void CdpSm::handlePam(Strand::IntfId intfId) {
  CDP_TRACE_FUNCTION(8, " intfId: " << intfId);
  // Initialization gives every packet access present by then its transmitter.
  if (!CDP_CHECK("handlePam", initialized())) return;
  Orba::Ptr<Strand::Pam> const pam = intfPamOf(*this, intfId);
  if (!pam) {
    CDP_TRACE(8, "handlePam", "Delete cdpPamSm " << intfId);
    // Without an Ethernet status there was none to build; that was reported at the opening.
    CDP_CHECK_AS("handlePam", cdpPamSm(intfId) || !ethPhyIntfStatusOf(*this, intfId), "cdpPamSm( intfId )");
    cdpPamSmDel(intfId);
    return;
  }
  Orba::Ptr<Strand::EthDevPam> const ethPam = Orba::dynamicCast<Strand::EthDevPam>(pam);
  if (!CDP_CHECK("handlePam", ethPam)) {
    transmitterIs(*this, intfId, nullptr, nullptr);
    return;
  }
  CDP_CHECK("handlePam", !cdpPamSm( intfId ));
  Orba::Ptr<Interface::EthPhyIntfStatus const> const ethPhyIntfStatus = ethPhyIntfStatusOf(*this, intfId);
  CDP_CHECK("handlePam", ethPhyIntfStatus);
  transmitterIs(*this, intfId, ethPam, ethPhyIntfStatus);
}

/// After initialization (a whole-collection change, or another collection) every interface
/// that has a transmitter or packet access is brought in line again.
void CdpSm::handlePam() {
  CDP_TRACE_FUNCTION(8);
  if (CDP_CHECK("handlePam", !initialized())) return;
  doFollowTransmitters();
}

/// Quietly: run when the Ethernet status comes, goes or is replaced.
void CdpSm::doFollowTransmitter(Strand::IntfId intfId) {
  if (!initialized()) return;
  Orba::Ptr<Strand::EthDevPam> const pam = Orba::dynamicCast<Strand::EthDevPam>(intfPamOf(*this, intfId));
  if (!pam && !cdpPamSm(intfId)) return;
  transmitterIs(*this, intfId, pam, ethPhyIntfStatusOf(*this, intfId));
}

void CdpSm::doFollowTransmitters() {
  if (!initialized()) return;
  std::vector<Strand::IntfId> ids;
  for (auto it = cdpPamSmIteratorConst(); it; ++it) ids.push_back(it.key());
  if (Orba::Ptr<Interface::EthDevPamCollection> const pams = pamCollection()) {
    for (auto it = pams->intfPamIteratorConst(); it; ++it) ids.push_back(it.key());
  }
  for (Strand::IntfId const id : ids) doFollowTransmitter(id);
}

}  // namespace Cdp::Agent
