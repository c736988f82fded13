#pragma once
// One line per frame sent: time, interface, device id, port id, length.
#include <cstddef>
#include <optional>
#include <ostream>

#include "strand/IntfId.h"
#include "tx/CdpFrame.h"

namespace host {

/// Reads frames with the plug-in's own decoder, so that the host holds no copy of it.
class FrameSummary {
 public:
  using Decoder = std::optional<Cdp::Agent::CdpFrameSummary> (*)(U8 const*, std::size_t);

  /// The decoder of the loaded plug-in `handle`, or null when it has none.
  static Decoder decoderOf(void* handle);

  FrameSummary(Decoder decoder, std::ostream& os) : decoder_(decoder), os_(os) {}

  /// "TIME INTERFACE DEVICE-ID PORT-ID LENGTH", time in seconds with microseconds; "-" for an
  /// id the frame does not carry (or for both, when it is not CDP).
  void doPrint(Strand::IntfId intfId, double time, U8 const* frame, std::size_t len) const;

 private:
  Decoder const decoder_;
  std::ostream& os_;
};

}  // namespace host
