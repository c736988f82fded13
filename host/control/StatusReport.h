#pragma once
// What `cdpd status` shows: the identity advertised and, per interface, how far it is on the
// road to sending, built by walking the agent through the framework's generic interface.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/json/Json.h"
#include "orba/PtrInterface.h"

namespace host {

/// What the rest of cdpd adds to an interface's row, found by its "name" (the neighbours
/// heard there): called once per row as it is built, so it counts in the row's slice.
using StatusRowAddition = std::function<void(Json& row)>;

/// The report as JSON (its form is documented in README.md): `agent` is the plug-in's agent
/// object, `now` the event-loop time. Reads only; an agent not yet built gives no interfaces.
Json statusReport(Orba::PtrInterface const* agent, double now, StatusRowAddition const& addition = {});

/// The same report as JSON text, built a few rows at a time so that no turn of the event loop
/// spends long on it. The names of the interfaces and the identity are read when it starts,
/// each row when it is reached (an interface gone by then still has its row). Invalid UTF-8 is
/// written as U+FFFD.
class StatusReportBuild {
 public:
  StatusReportBuild(Orba::PtrInterface const* agent, double now, StatusRowAddition addition = {});
  ~StatusReportBuild();
  StatusReportBuild(StatusReportBuild const&) = delete;
  StatusReportBuild& operator=(StatusReportBuild const&) = delete;

  /// Adds rows until `budget` has passed, one at least; true when every row is in. `agent` is
  /// the one the build started on (null: it is gone, and so are the rows not yet read).
  bool doRows(Orba::PtrInterface const* agent, std::chrono::steady_clock::duration budget);
  bool done() const noexcept;
  /// The report, once done, in the pieces it was built in: no slice copies what the ones
  /// before it wrote (at 10^5 interfaces the report is some 40 MB).
  std::vector<std::string> parts() &&;
  /// The same in one piece.
  std::string text() &&;

  struct Names;

 private:
  double const now_;
  StatusRowAddition const addition_;
  std::vector<std::string> parts_;
  std::unique_ptr<Names> names_;
  std::size_t next_ = 0;
};

/// The same as a table for people: identity lines, then one row per interface.
std::string statusText(Json const& report);

}  // namespace host
