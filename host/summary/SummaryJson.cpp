/*
 * Builds one JSON object per frame, writes it compactly on a single line and flushes it, so a
 * reader of the stream gets whole records while the run goes on.
 */
#include "host/summary/SummaryJson.h"

#include <sstream>

#include <nlohmann/json.hpp>

namespace host {

namespace {

using Json = nlohmann::ordered_json;

// Goes through operator<<, so addresses read the same here as in the table.
template <class T>
std::string textOf(T const& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// The ordered JSON type keeps keys in the order listed here; the default one would sort them.
Json cdpOf(Cdp::Agent::CdpFrameSummary const& s) {
  return {{"source", textOf(s.srcAddr)},
          {"version", s.version},
          {"ttl", s.ttl},
          {"checksumValid", s.checksumValid},
          {"deviceId", s.deviceId},
          {"portId", s.portId},
          {"softwareVersion", s.softwareVersion},
          {"platform", s.platform},
          {"systemName", s.hostName},
          {"address", s.managementAddr ? Json(textOf(*s.managementAddr)) : Json(nullptr)}};
}

}  // namespace

void SummaryJson::doFrame(SummaryFrame const& frame) {
  Json const line = {{"time", frame.time},
                     {"interface", frame.intfId.stringValue()},
                     {"length", frame.length},
                     {"cdp", frame.cdp ? cdpOf(*frame.cdp) : Json(nullptr)}};
  // Replacement keeps a frame's odd bytes from ending the whole summary.
  os_ << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  os_.flush();
}

}  // namespace host
