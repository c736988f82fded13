#pragma once
// --summary=json: one JSON object per frame and line (JSON Lines), for scripts.
#include <ostream>

#include "host/summary/SummaryWriter.h"

namespace host {

/// {"time", "interface", "length", "cdp"}; "cdp" is null for a frame that is not CDP, else
/// {"source", "version", "ttl", "checksumValid", "deviceId", "portId", "softwareVersion",
/// "platform", "systemName", "address"} with "address" null when none is carried.
class SummaryJson : public SummaryWriter {
 public:
  explicit SummaryJson(std::ostream& os) : os_(os) {}
  void doFrame(SummaryFrame const& frame) override;

 private:
  std::ostream& os_;
};

}  // namespace host
