// Descriptions of packet access.
#include <cstring>

#include "orba/Description.h"
#include "strand/Pam.h"

namespace Strand {

namespace {
/// "ENXIO:3 ENETDOWN:1", in the order each errno first occurred; "" without failures.
Orba::String8 failuresText(EthDevPam const& pam) {
  Orba::String8 s;
  for (PamCounters::ErrnoCount const& c : pam.counters().failuresByErrno()) {
    if (c.err == 0) continue;
    // otherErrno is tested first because -1 is no errno and has no name. A value that
    // strerrorname_np does not know gives null and is printed as a number.
    char const* name = c.err == PamCounters::otherErrno ? "other" : strerrorname_np(c.err);
    if (!s.empty()) s += ' ';
    s += (name ? Orba::String8(name) : std::to_string(c.err)) + ":" + std::to_string(c.count);
  }
  return s;
}
}  // namespace

Orba::TypeDescription Pam::fwkDescription() {
  return Orba::Describe<Pam>().value("readableCount", &Pam::readableCount);
}

Orba::TypeDescription EthDevPam::fwkDescription() {
  // Turns a getter of PamCounters into one that takes an EthDevPam, so the counters read as
  // attributes of the access itself. sendFailures also exists with an errno argument; overload<>
  // picks the form without one.
  auto const counter = [](auto get) { return [get](EthDevPam const& p) { return std::invoke(get, p.counters()); }; };
  return Orba::Describe<EthDevPam>()
      .input("intfId", &EthDevPam::intfId)
      .input("deviceName", &EthDevPam::deviceName)
      .value("closed", &EthDevPam::closed)
      .value("framesSent", counter(&PamCounters::framesSent))
      .value("bytesSent", counter(&PamCounters::bytesSent))
      .value("lastSendTime", counter(&PamCounters::lastSendTime))
      .value("sendFailures", counter(Orba::overload<>(&PamCounters::sendFailures)))
      .value("lastFailureTime", counter(&PamCounters::lastFailureTime))
      .value("sendFailuresByErrno", &failuresText)
      .value("framesReceived", counter(&PamCounters::framesReceived))
      .value("framesDropped", counter(&PamCounters::framesDropped));
}

namespace {
// Nothing reads this array. Its initializer calls fwkTypeStatic for both types during static
// initialization, so neither has to wait for a first object.
[[maybe_unused]] Orba::Type const* const registered[] = {&Pam::fwkTypeStatic(), &EthDevPam::fwkTypeStatic()};
}  // namespace

}  // namespace Strand
