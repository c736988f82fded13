// Which Ethernet interfaces and port-channels keep a tracker: those enabled in the CDP
// configuration that have a status, each tracker on the status entity held now.
#include <algorithm>
#include <vector>

#include "trace/CdpTrace.h"
#include "cdp/CdpSm.h"
#include "trackers/EthIntfStatusSm.h"
#include "trackers/EthLagIntfStatusSm.h"

namespace Cdp::Agent {

namespace {

/// What tells the two kinds of interface apart; the decision itself is the same.
struct EthKind {
  static constexpr char const* decision = "handleCdpConfigOrIntfStatus";
  static auto statusDir(CdpSm const& sm) { return sm.ethPhyIntfStatusDir(); }
  static bool enabled(Cdp::CdpConfig const& config, Strand::IntfId id) { return config.intfNames(id); }
  static auto names(Cdp::CdpConfig const& config) { return config.intfNamesIteratorConst(); }
  static auto tracker(CdpSm const& sm, Strand::IntfId id) { return sm.ethIntfStatusSm(id); }
  static auto trackers(CdpSm const& sm) { return sm.ethIntfStatusSmIteratorConst(); }
  static auto watched(EthIntfStatusSm const& t) { return t.intfStatus(); }
  static auto trackerDel(CdpSm& sm, Strand::IntfId id) { return sm.ethIntfStatusSmDel(id); }
  static void trackerIs(CdpSm& sm, Orba::Ptr<Interface::EthPhyIntfStatus const> const& s) {
    sm.ethIntfStatusSmIs(s);
  }
};

struct LagKind {
  static constexpr char const* decision = "handleCdpConfigOrLagIntfStatus";
  static auto statusDir(CdpSm const& sm) { return sm.ethLagIntfStatusDir(); }
  static bool enabled(Cdp::CdpConfig const& config, Strand::IntfId id) { return config.lagNames(id); }
  static auto names(Cdp::CdpConfig const& config) { return config.lagNamesIteratorConst(); }
  static auto tracker(CdpSm const& sm, Strand::IntfId id) { return sm.ethLagIntfStatusSm(id); }
  static auto trackers(CdpSm const& sm) { return sm.ethLagIntfStatusSmIteratorConst(); }
  static auto watched(EthLagIntfStatusSm const& t) { return t.ethLagIntfStatus(); }
  static auto trackerDel(CdpSm& sm, Strand::IntfId id) { return sm.ethLagIntfStatusSmDel(id); }
  static void trackerIs(CdpSm& sm, Orba::Ptr<Interface::EthLagIntfStatus const> const& s) {
    sm.ethLagIntfStatusSmIs(s);
  }
};

template <class It>
void addKeys(It it, std::vector<Strand::IntfId>& out) {
  for (; it; ++it) out.push_back(it.key());
}

/// The ids with an enable entry, a tracker or a status; each once, in interface-name order.
template <class Kind>
std::vector<Strand::IntfId> idsOf(CdpSm const& sm) {
  std::vector<Strand::IntfId> ids;
  if (auto const config = sm.cdpConfig()) addKeys(Kind::names(*config), ids);
  addKeys(Kind::trackers(sm), ids);
  if (auto const dir = Kind::statusDir(sm)) addKeys(dir->intfStatusIteratorConst(), ids);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

/// A missing input counts as no status or not enabled: the tracker goes.
template <class Kind>
void decide(CdpSm& sm, Strand::IntfId intfId) {
  CDP_TRACE(8, Kind::decision, "CdpSm::" << Kind::decision << "( " << intfId << " )");
  auto const dir = Kind::statusDir(sm);
  auto const config = sm.cdpConfig();
  auto const status = dir ? dir->intfStatus(intfId) : nullptr;
  if (status && config && Kind::enabled(*config, intfId)) {
    if (auto const held = Kind::tracker(sm, intfId); held && Kind::watched(*held).ptr() != status.ptr()) {
      CDP_TRACE(9, Kind::decision, "Deleted existing SM for " << Orba::stringValue(Kind::watched(*held)));
      Kind::trackerDel(sm, intfId)->doDestroy();
    }
    Kind::trackerIs(sm, status);
    return;
  }
  if (auto const removed = Kind::trackerDel(sm, intfId)) removed->doDestroy();
}

/// Re-decides every id of the kind that has a tracker, a status or an enable entry.
template <class Kind>
void decideAll(CdpSm& sm) {
  for (Strand::IntfId const id : idsOf<Kind>(sm)) decide<Kind>(sm, id);
}

}  // namespace

void handleCdpConfigOrIntfStatus(Orba::Ptr<CdpSm> cdpSm, Strand::IntfId intfId) { decide<EthKind>(*cdpSm, intfId); }

void handleCdpConfigOrLagIntfStatus(Orba::Ptr<CdpSm> cdpSm, Strand::IntfId intfId) {
  decide<LagKind>(*cdpSm, intfId);
}

/// Only the ids with an entry: every removal reaches `handleIntfNames(X)` with its id.
void CdpSm::handleIntfNames() {
  CDP_TRACE_FUNCTION(8);
  if (!initialized()) return;
  if (auto const config = cdpConfig()) {
    for (auto it = config->intfNamesIteratorConst(); it; ++it) handleIntfNames(it.key());
  }
}

void CdpSm::handleIntfNames(Strand::IntfId intfId) {
  CDP_TRACE(8, "handleIntfNames", "CdpSm::handleIntfNames( " << intfId << " )");
  handleCdpConfigOrIntfStatus(this, intfId);
}

/// Only the ids with an entry, as `handleIntfNames()`.
void CdpSm::handleLagNames() {
  CDP_TRACE_FUNCTION(8);
  if (!initialized()) return;
  CDP_TRACE_FUNCTION(8);
  if (auto const config = cdpConfig()) {
    for (auto it = config->lagNamesIteratorConst(); it; ++it) handleLagNames(it.key());
  }
}

void CdpSm::handleLagNames(Strand::IntfId intfId) {
  CDP_TRACE(8, "handleLagNames", "CdpSm::handleLagNames( " << intfId << " )");
  handleCdpConfigOrLagIntfStatus(this, intfId);
}

/// Outside the design; once reported, every Ethernet id with a tracker, a status or an enable
/// entry is decided again and every transmitter follows its status, so nothing is left stale.
void CdpSm::handleEthIntfStatus() {
  CDP_TRACE_FUNCTION(8);
  CDP_CHECK("handleEthIntfStatus", 0);
  if (!initialized()) return;
  decideAll<EthKind>(*this);
  doFollowTransmitters();
}

/// A transmitter built on a status that has gone or been replaced follows it, as does packet
/// access that opened before the status came.
void CdpSm::handleEthIntfStatus(Strand::IntfId intfId) {
  CDP_TRACE(8, "handleEthIntfStatus", "CdpSm::handleEthIntfStatus( " << intfId << " )");
  handleCdpConfigOrIntfStatus(this, intfId);
  doFollowTransmitter(intfId);
}

/// Outside the design; once reported, every port-channel id with a tracker, a status or an
/// enable entry is decided again.
void CdpSm::handleEthLagIntfStatus() {
  CDP_TRACE_FUNCTION(8);
  CDP_CHECK("handleEthLagIntfStatus", 0);
  if (!initialized()) return;
  decideAll<LagKind>(*this);
}

void CdpSm::handleEthLagIntfStatus(Strand::IntfId intfId) {
  CDP_TRACE(8, "handleEthLagIntfStatus", "CdpSm::handleEthLagIntfStatus( " << intfId << " )");
  handleCdpConfigOrLagIntfStatus(this, intfId);
}

}  // namespace Cdp::Agent
