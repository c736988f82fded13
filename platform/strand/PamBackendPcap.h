#pragma once
// Packet access that writes every frame sent into one classic pcap file (Ethernet link type),
// stamped with the event-loop clock. Needs no privileges and no kernel device.
#include <cstddef>
#include <functional>
#include <set>
#include <string>

#include "strand/Pam.h"

struct pcap;
struct pcap_dumper;

namespace Strand {

class PamBackendPcap : public PamBackend {
 public:
  static constexpr int snapLength = 65535;

  /// Told of every frame written, after it is in the file.
  using Observer = std::function<void(IntfId intfId, double time, U8 const* data, std::size_t len)>;

  /// Creates or truncates `path` ("-": standard output). Throws std::runtime_error
  /// "PATH: cannot write: REASON".
  explicit PamBackendPcap(std::string path);
  ~PamBackendPcap() override;
  PamBackendPcap(PamBackendPcap const&) = delete;
  PamBackendPcap& operator=(PamBackendPcap const&) = delete;

  /// Answers at once; every interface can be opened, with or without a device name.
  void doOpen(Listener* listener, IntfId intfId, Orba::String8 const& deviceName,
              PamSettings const& settings) override;
  void doCancel(Listener*, IntfId) override {}  // opens are answered at once: none is pending
  bool needsNoDevice() const override { return true; }

  void observerIs(Observer observer) { observer_ = std::move(observer); }
  std::string const& path() const noexcept { return path_; }
  std::size_t frames() const noexcept { return frames_; }

  /// Appends one frame stamped `seconds`, cut to snapLength bytes, and flushes it so that a
  /// reader sees it whole at once. False, traced once per run of failures, when it cannot.
  bool doWrite(IntfId intfId, double seconds, U8 const* data, std::size_t len);

 private:
  class PcapEthDevPam;
  void pamClosed(PcapEthDevPam* pam) { open_.erase(pam); }

  std::string const path_;
  pcap* pcap_ = nullptr;
  pcap_dumper* dumper_ = nullptr;
  Observer observer_;
  std::set<PcapEthDevPam*> open_;
  std::size_t frames_ = 0;
  bool failing_ = false;
};

}  // namespace Strand
