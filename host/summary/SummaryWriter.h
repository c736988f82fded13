#pragma once
// Where --summary sends each frame written to the pcap file, in one of its formats.
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>

#include "host/summary/SummaryFormat.h"
#include "base/IntfId.h"
#include "tx/wire/CdpFrame.h"

namespace host {

/// One frame as sent: `cdp` is null when the frame is not well-formed CDP.
struct SummaryFrame {
  Strand::IntfId intfId;
  double time;
  std::size_t length;
  Cdp::Agent::CdpFrameSummary const* cdp;
};

class SummaryWriter {
 public:
  virtual ~SummaryWriter() = default;
  virtual void doFrame(SummaryFrame const& frame) = 0;
  /// The run is over; `end` is the time it stopped at.
  virtual void doFinish(double end) { (void)end; }

  /// The writer of `format` (not none) onto `os`.
  static std::unique_ptr<SummaryWriter> of(SummaryFormat format, std::ostream& os);
};

}  // namespace host
