#pragma once
// Packet access that writes every frame sent into one classic pcap file (Ethernet link type),
// stamped with the event-loop clock. Needs no privileges and no kernel device. Output is
// buffered and flushed at the end of every loop turn and when the backend goes; a frame counts
// as sent once it is in the file.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "strand/Pam.h"

namespace Orba {
class EventLoop;
}

namespace Strand {

class PamBackendPcap : public PamBackend {
 public:
  static constexpr int snapLength = 65535;

  /// Told of every frame once it is in the file.
  using Observer = std::function<void(IntfId intfId, double time, U8 const* data, std::size_t len)>;
  /// Writes like write(2): the bytes taken, or -1 with errno.
  using Writer = std::function<ssize_t(int fd, void const* data, std::size_t len)>;

  /// Creates or truncates `path` ("-": standard output). Throws std::runtime_error
  /// "PATH: cannot write: REASON", a std::system_error when REASON is an errno's. `loop` (null:
  /// the process's loop, if any) flushes the file at the end of each of its turns.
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
  /// For tests: the call that writes to the file, in place of write(2).
  void writerIs(Writer writer) { writer_ = std::move(writer); }
  std::string const& path() const noexcept { return path_; }
  /// Frames in the file.
  std::size_t frames() const noexcept { return frames_; }
  /// Frames that could not be written (a full disk, an I/O error) and were dropped.
  std::size_t lost() const noexcept { return lost_; }

  /// Appends one frame stamped `seconds`, cut to snapLength bytes, to the buffer. False while
  /// the file cannot be written (the last flush failed); the frame is still buffered then.
  bool doWrite(IntfId intfId, double seconds, U8 const* data, std::size_t len);
  /// Writes out what is buffered. The file only ever holds whole records: of a batch that
  /// meets a full disk or an error, what did not fit is dropped and counted, a record begun
  /// is taken back out (or, where the output cannot be cut, finished first next time), and
  /// the next flush tries again. A run of failures is traced once, and its end with the count.
  void doFlush();

 private:
  class PcapEthDevPam;
  void pamOpened(PcapEthDevPam* pam) noexcept;
  void pamClosed(PcapEthDevPam* pam) noexcept;

  /// One record (or the file header) in the buffer, with the access that sent it, if any.
  struct Unit {
    Orba::Ptr<PcapEthDevPam> pam;
    IntfId intfId;
    double seconds = 0;
    std::size_t size = 0;  // in the buffer
    std::size_t len = 0;   // of the frame
    bool header = false;   // the file's header: never dropped, written before any record
  };

  void doQueue(PcapEthDevPam* pam, IntfId intfId, double seconds, U8 const* data, std::size_t len);
  /// Hands the records gathered so far to the file; false when not all of them went.
  bool doSpill();
  void doDone(Unit const& unit, std::size_t at);
  void doLose(Unit const& unit, int err);
  /// A write failed with `err`: the file is cut back to `whole` bytes where it can be.
  bool doCutBack(off_t whole);
  void doSay(int err);

  std::string const path_;
  Orba::EventLoop* loop_ = nullptr;  // flushes at its turn ends, or null
  U64 turnEndHook_ = 0;
  int fd_ = -1;
  bool ownsFd_ = false;  // not standard output
  Writer writer_;
  // Records gathered here, one write per batch, not two per frame; units_ says whose they are.
  std::unique_ptr<U8[]> records_;
  std::size_t recordsLen_ = 0;
  std::vector<Unit> units_;
  std::size_t carried_ = 0;  // bytes of the first unit already in the file, which cannot be cut
  off_t fileWhole_ = 0;      // where the first unit begins in the file
  Observer observer_;
  PcapEthDevPam* open_ = nullptr;  // a list through the packet access itself: no node per open
  std::size_t frames_ = 0;
  std::size_t lost_ = 0;
  std::size_t lostInRun_ = 0;
  bool failing_ = false;
};

}  // namespace Strand
