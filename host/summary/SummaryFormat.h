#pragma once
// The forms --summary can take.

namespace host {

/// How --summary shows the frames written to the pcap file.
enum class SummaryFormat { none, table, json, timeline };

}  // namespace host
