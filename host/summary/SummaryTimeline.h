#pragma once
// --summary=timeline: one row per port, one column per few seconds, a mark where frames went out.
#include <map>
#include <ostream>
#include <vector>

#include "host/summary/SummaryWriter.h"

namespace host {

/// Drawn once the run is over, as the column width follows from its length: the smallest of
/// 1, 2, 5, 10, 15, 30, 60... seconds that keeps the rows within `maxColumns`. A column shows
/// '#' for one frame, a digit for several (up to 9, '+' beyond), '.' for none. Ports that sent
/// nothing have no row.
class SummaryTimeline : public SummaryWriter {
 public:
  static constexpr int maxColumns = 72;

  explicit SummaryTimeline(std::ostream& os) : os_(os) {}
  void doFrame(SummaryFrame const& frame) override;
  void doFinish(double end) override;

 private:
  std::ostream& os_;
  std::map<Strand::IntfId, std::vector<double>> times_;
};

}  // namespace host
