#pragma once
// Each frame sent, decoded, handed to the --summary format.
#include <cstddef>
#include <optional>

#include "host/SummaryWriter.h"
#include "strand/IntfId.h"
#include "tx/CdpFrame.h"

namespace host {

/// Reads frames with the plug-in's own decoder, so that the host holds no copy of it.
class FrameSummary {
 public:
  using Decoder = std::optional<Cdp::Agent::CdpFrameSummary> (*)(U8 const*, std::size_t);

  /// The decoder of the loaded plug-in `handle`, or null when it has none.
  static Decoder decoderOf(void* handle);

  FrameSummary(Decoder decoder, SummaryWriter& writer) : decoder_(decoder), writer_(writer) {}

  void doPrint(Strand::IntfId intfId, double time, U8 const* frame, std::size_t len) const;

 private:
  Decoder const decoder_;
  SummaryWriter& writer_;
};

}  // namespace host
