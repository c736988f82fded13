#pragma once
// The frames the agent sends, written as a classic pcap file of Ethernet frames.
#include <cstddef>
#include <cstdint>
#include <string>

struct pcap;
struct pcap_dumper;

namespace host {

class PcapWriter {
 public:
  static constexpr int snapLength = 65535;

  /// Creates or truncates `path` ("-" is standard output). Throws InputError
  /// "PATH: cannot write: REASON".
  explicit PcapWriter(std::string path);
  ~PcapWriter();
  PcapWriter(PcapWriter const&) = delete;
  PcapWriter& operator=(PcapWriter const&) = delete;

  std::string const& path() const noexcept { return path_; }
  std::size_t frames() const noexcept { return frames_; }

  /// Appends one frame stamped `seconds` of event-loop time, cut to snapLength bytes, and
  /// flushes it so that a reader sees it whole at once. Throws InputError when the write fails.
  void write(double seconds, std::uint8_t const* data, std::size_t len);

 private:
  std::string path_;
  pcap* pcap_ = nullptr;
  pcap_dumper* dumper_ = nullptr;
  std::size_t frames_ = 0;
};

}  // namespace host
