#pragma once
// --summary: a header, then one line per frame with every identity it carries.
#include <ostream>

#include "host/summary/SummaryWriter.h"

namespace host {

/// Columns TIME INTERFACE DEVICE-ID PORT-ID SOFTWARE PLATFORM SYSTEM-NAME ADDRESS LENGTH, each
/// at least as wide as its header and never cut; "-" for what a frame does not carry. A value's
/// spaces and control characters print as '_', so that every line splits into the same columns.
class SummaryTable : public SummaryWriter {
 public:
  explicit SummaryTable(std::ostream& os);
  void doFrame(SummaryFrame const& frame) override;

 private:
  std::ostream& os_;
};

}  // namespace host
