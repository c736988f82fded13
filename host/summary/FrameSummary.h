#pragma once
// Each frame sent, decoded, handed to the --summary format.
#include <cstddef>

#include "host/summary/SummaryWriter.h"
#include "base/IntfId.h"

namespace host {

/// Reads frames with the wire library's decoder, which the plug-in's encoder is built with.
class FrameSummary {
 public:
  explicit FrameSummary(SummaryWriter& writer) : writer_(writer) {}

  void doPrint(Strand::IntfId intfId, double time, U8 const* frame, std::size_t len) const;

 private:
  SummaryWriter& writer_;
};

}  // namespace host
