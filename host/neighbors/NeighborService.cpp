/*
 * Owns the neighbour table and connects it to its sources and its readers. The constructor makes
 * the table and the replays, backendOver adds the listener around the platform's backend, and the
 * answering methods build their output from the table when asked. With the option off there is no
 * table, and each method checks for that.
 */
#include "host/neighbors/NeighborService.h"

#include "host/neighbors/NeighborReport.h"

namespace host {

NeighborService::NeighborService(Orba::EventLoop& loop, NeighborOptions const& options)
    : loop_(loop), listen_(options.on && options.listen) {
  if (!options.on) return;
  table_.emplace(loop.clock());
  for (auto const& [intf, path] : options.receive) {
    replays_.emplace_back(new NeighborReplay(*table_, loop.clock(), Strand::IntfId(intf), path));
  }
}

NeighborService::~NeighborService() {
  for (auto const& replay : replays_) replay->notifierIs(nullptr);  // before the table they feed
}

// listen_ is set only when the option is on, so the table exists here. A second call would destroy
// the listener that the first one returned.
Strand::PamBackend& NeighborService::backendOver(Strand::PamBackend& inner) {
  if (!listen_) return inner;
  listener_.emplace(inner, loop_, *table_);
  return *listener_;
}

std::string NeighborService::answer() const {
  if (!table_) return Json{{"error", "cdpd runs with --no-neighbors: it does not listen for neighbours"}}.dump();
  // Interface names come from the kernel as they are, UTF-8 or not.
  return neighborsReport(*table_, loop_.clock()->now()).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string NeighborService::tableText(double now) const {
  if (!table_ || table_->size() == 0) return {};
  return "\n" + neighborsText(neighborsReport(*table_, now), false);
}

void NeighborService::doAddToRow(Json& row) const {
  if (table_) doAddNeighborsToRow(row, *table_);
}

}  // namespace host
