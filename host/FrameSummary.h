#pragma once
// One line per frame sent: time, interface, device id, port id, length.
#include <cstddef>
#include <ostream>

#include "strand/IntfId.h"

namespace host {

/// Reads frames with the wire library's decoder, which the plug-in's encoder is built with.
class FrameSummary {
 public:
  explicit FrameSummary(std::ostream& os) : os_(os) {}

  /// "TIME INTERFACE DEVICE-ID PORT-ID LENGTH", time in seconds with microseconds; "-" for an
  /// id the frame does not carry (or for both, when it is not CDP).
  void doPrint(Strand::IntfId intfId, double time, U8 const* frame, std::size_t len) const;

 private:
  std::ostream& os_;
};

}  // namespace host
