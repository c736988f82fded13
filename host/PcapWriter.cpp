/*
 * Writes frames to a capture file through libpcap, flushing and checking for errors after each
 * one.
 */
#include "host/PcapWriter.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/InputError.h"

namespace host {

namespace {

/// libpcap's reason, less the "PATH: " it puts before it.
std::string reasonWithoutPath(std::string const& path, std::string reason) {
  std::string const lead = path + ": ";
  if (reason.starts_with(lead)) reason.erase(0, lead.size());
  return reason;
}

timeval timestamp(double seconds) {
  double whole = std::floor(seconds);
  long micros = std::lround((seconds - whole) * 1e6);
  // Rounding can reach a full second: 1.9999997 gives 1 and 1000000, which is carried to 2 and 0.
  if (micros == 1000000) {
    whole += 1;
    micros = 0;
  }
  return {static_cast<time_t>(whole), static_cast<suseconds_t>(micros)};
}

}  // namespace

PcapWriter::PcapWriter(std::string path) : path_(std::move(path)) {
  // No device is opened; the handle only supplies the link type and snapshot length for the file
  // header.
  pcap_ = pcap_open_dead(DLT_EN10MB, snapLength);
  if (pcap_ == nullptr) throw InputError(path_ + ": cannot write: out of memory");
  dumper_ = pcap_dump_open(pcap_, path_.c_str());
  if (dumper_ == nullptr) {
    // Copied before pcap_close, since the text lives inside the handle.
    std::string const reason = reasonWithoutPath(path_, pcap_geterr(pcap_));
    pcap_close(pcap_);
    throw InputError(path_ + ": cannot write: " + reason);
  }
}

PcapWriter::~PcapWriter() {
  pcap_dump_close(dumper_);
  pcap_close(pcap_);
}

void PcapWriter::write(double seconds, std::uint8_t const* data, std::size_t len) {
  pcap_pkthdr header{};
  header.ts = timestamp(seconds);
  // A frame of 70000 bytes stores 65535, while len still records 70000.
  header.caplen = static_cast<bpf_u_int32>(std::min<std::size_t>(len, snapLength));
  header.len = static_cast<bpf_u_int32>(len);
  pcap_dump(reinterpret_cast<u_char*>(dumper_), &header, data);
  // pcap_dump returns nothing, so a failed write shows only here, in the flush or the stream's
  // error flag.
  if (pcap_dump_flush(dumper_) != 0 || std::ferror(pcap_dump_file(dumper_)) != 0) {
    throw InputError(path_ + ": cannot write: " + std::strerror(errno));
  }
  ++frames_;
}

}  // namespace host
