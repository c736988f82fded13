#pragma once
// Packet access that writes every frame sent into one classic pcap file (Ethernet link type),
// stamped with the event-loop clock. Needs no privileges and no kernel device. Output is
// buffered and flushed at the end of every loop turn and when the backend goes.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "strand/Pam.h"

struct pcap;
struct pcap_dumper;

namespace Orba {
class EventLoop;
}

namespace Strand {

class PamBackendPcap : public PamBackend {
 public:
  static constexpr int snapLength = 65535;

  /// Told of every frame written, once it is in the file's buffer.
  using Observer = std::function<void(IntfId intfId, double time, U8 const* data, std::size_t len)>;

  /// Creates or truncates `path` ("-": standard output). Throws std::runtime_error
  /// "PATH: cannot write: REASON", a std::system_error when REASON is an errno's. `loop` (null: the process's loop, if any) flushes the file
  /// at the end of each of its turns.
  explicit PamBackendPcap(std::string path, Orba::EventLoop* loop = nullptr);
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

  /// Appends one frame stamped `seconds`, cut to snapLength bytes, to the buffer. False while
  /// the file cannot be written (the last flush failed); the frame is still buffered then.
  bool doWrite(IntfId intfId, double seconds, U8 const* data, std::size_t len);
  /// Writes out what is buffered, so that a reader sees every frame whole. Failures are traced
  /// once per run of them.
  void doFlush();

 private:
  class PcapEthDevPam;
  void pamOpened(PcapEthDevPam* pam) noexcept;
  void pamClosed(PcapEthDevPam* pam) noexcept;

  bool doCheck(bool ok);
  /// Hands the records gathered so far to the file's stream.
  bool doSpill();

  std::string const path_;
  Orba::EventLoop* loop_ = nullptr;  // flushes at its turn ends, or null
  U64 turnEndHook_ = 0;
  pcap* pcap_ = nullptr;
  pcap_dumper* dumper_ = nullptr;
  // Records as pcap_dump writes them, gathered here: one stream write per batch, not two
  // per frame.
  std::unique_ptr<U8[]> records_;
  std::size_t recordsLen_ = 0;
  Observer observer_;
  PcapEthDevPam* open_ = nullptr;  // a list through the packet access itself: no node per open
  std::size_t frames_ = 0;
  bool failing_ = false;
};

}  // namespace Strand
