/*
 * Decodes each frame and lends the writer a pointer to the result, valid only during doFrame.
 */
#include "host/summary/FrameSummary.h"

#include "tx/wire/CdpFrame.h"

namespace host {

void FrameSummary::doPrint(Strand::IntfId intfId, double time, U8 const* frame, std::size_t len) const {
  auto const summary = Cdp::Agent::decodeCdpFrame(frame, len);
  writer_.doFrame({intfId, time, len, summary ? &*summary : nullptr});
}

}  // namespace host
