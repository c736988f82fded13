#include "host/neighbors/NeighborService.h"

#include "host/neighbors/NeighborReport.h"

namespace host {

NeighborService::NeighborService(Orba::EventLoop& loop, NeighborOptions const& options)
    : loop_(loop), listen_(options.on && options.listen) {
  if (!options.on) return;
  table_.emplace(loop.clock());
  for (auto const& [intf, path] : options.receive) {
    replays_.push_back(std::make_unique<NeighborReplay>(*table_, loop.clock(), Strand::IntfId(intf), path));
  }
}

Strand::PamBackend& NeighborService::backendOver(Strand::PamBackend& inner) {
  if (!listen_) return inner;
  listener_.emplace(inner, loop_, *table_);
  return *listener_;
}

std::string NeighborService::answer() const {
  if (!table_) return Json{{"error", "cdpd runs with --no-neighbors: it does not listen for neighbours"}}.dump();
  return neighborsReport(*table_, loop_.clock()->now()).dump();
}

void NeighborService::doAddToStatus(Json& status) const {
  if (table_) doAddNeighborsToStatus(status, *table_);
}

}  // namespace host
