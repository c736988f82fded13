#pragma once
// cdpd's neighbours: the table, what feeds it (the listener on the wire, or capture files in
// virtual time) and what it answers.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/json/Json.h"
#include "host/neighbors/NeighborListener.h"
#include "host/neighbors/NeighborReplay.h"
#include "host/neighbors/NeighborTable.h"
#include "orba/EventLoop.h"

namespace host {

struct NeighborOptions {
  /// Off: no listener, no table; `cdpd neighbors` says so.
  bool on = true;
  /// Real mode: listen on every interface the agent opens packet access for.
  bool listen = false;
  /// Frames from capture files: (interface, path), each file's frames on its interface.
  std::vector<std::pair<std::string, std::string>> receive;
};

class NeighborService {
 public:
  /// Opens the capture files; throws InputError for one that cannot be read.
  NeighborService(Orba::EventLoop& loop, NeighborOptions const& options);
  ~NeighborService();
  NeighborService(NeighborService const&) = delete;
  NeighborService& operator=(NeighborService const&) = delete;

  /// The backend to install: one that listens beside `inner` when listening, else `inner`.
  /// Lives as long as this service.
  Strand::PamBackend& backendOver(Strand::PamBackend& inner);
  /// The control socket's answer to "neighbors": the report as one line of JSON.
  std::string answer() const;
  /// `cdpd neighbors`'s table at `now`, after an empty line; empty while there is no neighbour.
  std::string tableText(double now) const;
  /// Adds an interface's neighbours and counters to its row of a status report.
  void doAddToRow(Json& row) const;
  NeighborTable const* table() const noexcept { return table_ ? &*table_ : nullptr; }

 private:
  Orba::EventLoop& loop_;
  bool const listen_;
  std::optional<NeighborTable> table_;
  std::vector<Orba::Ptr<NeighborReplay>> replays_;  // counted: the clock holds them while they fire
  std::optional<NeighborListener> listener_;
};

}  // namespace host
