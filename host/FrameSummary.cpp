/*
 * Decodes a frame and writes its summary as one line to the stream, flushed at once so that a
 * reader sees it without delay.
 */
#include "host/FrameSummary.h"

#include <cstdio>
#include <string>

#include "tx/wire/CdpFrame.h"

namespace host {

namespace {

/// A column for `text`, which may be empty.
std::string const& column(std::string const& text) {
  // Static because a reference to it is returned, which has to outlive the call.
  static std::string const none = "-";
  return text.empty() ? none : text;
}

}  // namespace

void FrameSummary::doPrint(Strand::IntfId intfId, double time, U8 const* frame, std::size_t len) const {
  auto const summary = Cdp::Agent::decodeCdpFrame(frame, len);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f", time);
  Cdp::Agent::CdpFrameSummary const none;
  Cdp::Agent::CdpFrameSummary const& s = summary ? *summary : none;
  os_ << stamp << ' ' << intfId << ' ' << column(s.deviceId) << ' ' << column(s.portId) << ' ' << len << '\n';
  os_.flush();
}

}  // namespace host
