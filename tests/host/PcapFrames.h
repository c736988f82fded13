#pragma once
// Reading a pcap file back with libpcap, a CDP frame's TLVs, and a shell command's output.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct PcapFrame {
  long seconds;
  long micros;
  std::size_t capturedLength;
  std::size_t length;
  std::vector<std::uint8_t> data;

  double time() const { return static_cast<double>(seconds) + static_cast<double>(micros) * 1e-6; }
};

/// Every frame of the pcap file at `path`; a file libpcap cannot open is a test failure.
inline std::vector<PcapFrame> readPcap(std::string const& path, int* linkType = nullptr) {
  char error[PCAP_ERRBUF_SIZE];
  std::unique_ptr<pcap_t, void (*)(pcap_t*)> in(pcap_open_offline(path.c_str(), error), &pcap_close);
  if (!in) {
    ADD_FAILURE() << error;
    return {};
  }
  if (linkType != nullptr) *linkType = pcap_datalink(in.get());
  std::vector<PcapFrame> frames;
  pcap_pkthdr* header = nullptr;
  u_char const* data = nullptr;
  while (pcap_next_ex(in.get(), &header, &data) == 1) {
    frames.push_back({static_cast<long>(header->ts.tv_sec), static_cast<long>(header->ts.tv_usec),
                      header->caplen, header->len,
                      std::vector<std::uint8_t>(data, data + header->caplen)});
  }
  return frames;
}

/// The frames written so far to a file that may not hold its header yet.
inline std::size_t pcapFramesSoFar(std::string const& path) {
  char error[PCAP_ERRBUF_SIZE];
  std::unique_ptr<pcap_t, void (*)(pcap_t*)> in(pcap_open_offline(path.c_str(), error), &pcap_close);
  std::size_t n = 0;
  pcap_pkthdr* header = nullptr;
  u_char const* data = nullptr;
  while (in && pcap_next_ex(in.get(), &header, &data) == 1) ++n;
  return n;
}

/// The value of the first TLV of `type` in a CDP frame; empty when it has none.
inline std::string tlvText(std::vector<std::uint8_t> const& frame, unsigned type) {
  for (std::size_t at = 26; at + 4 <= frame.size();) {
    unsigned const t = frame[at] << 8 | frame[at + 1];
    std::size_t const len = frame[at + 2] << 8 | frame[at + 3];
    if (len < 4 || at + len > frame.size()) break;
    if (t == type) return std::string(frame.begin() + static_cast<long>(at + 4), frame.begin() + static_cast<long>(at + len));
    at += len;
  }
  return {};
}

/// What `command` prints on standard output.
inline std::string commandOutput(std::string const& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string text;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) text += buffer;
  return text;
}
