/*
 * Gathers frames as pcap records in one memory batch and writes the batch out when it is full or
 * flushed. Frames enter through doWrite or through an open access's doSend; both lead to doQueue,
 * which appends the bytes to records_ and a matching entry to units_. doSpill writes the bytes,
 * walks units_ to report records as done or lost, and decides what stays for the next attempt.
 * units_ and records_ describe the same bytes in the same order, so they have to change together.
 */
#include "strand/PamBackendPcap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "orba/ActivityManagerConfig.h"
#include "orba/EventLoop.h"
#include "orba/Trace.h"

namespace Strand {
namespace {

Orba::TraceFacility& pamTrace() {
  static Orba::TraceFacility& f = Orba::traceFacility("Pam");
  return f;
}

/// Rounded to the microsecond, carrying into the next second.
timeval timestamp(double seconds) {
  // floor keeps the fraction from going negative. A time of 1.9999996 leaves 999999.6
  // microseconds, which rounds to 1000000, so the result is 2 seconds and 0 microseconds.
  double whole = std::floor(seconds);
  long micros = std::lround((seconds - whole) * 1e6);
  if (micros == 1000000) {
    whole += 1;
    micros = 0;
  }
  return {static_cast<time_t>(whole), static_cast<suseconds_t>(micros)};
}

constexpr std::size_t kBatch = std::size_t{1} << 18;
// A record held back from a failed batch, and the next one.
static_assert(kBatch >= 2 * (16 + PamBackendPcap::snapLength));

// A record header of pcap-savefile(5), in the byte order of the file header libpcap wrote.
struct RecordHeader {
  U32 seconds;
  U32 micros;
  U32 caplen;
  U32 len;
};
static_assert(sizeof(RecordHeader) == 16);

// The file header of pcap-savefile(5): version 2.4, microsecond stamps, Ethernet.
struct FileHeader {
  U32 magic = 0xa1b2c3d4;
  U16 versionMajor = 2;
  U16 versionMinor = 4;
  S32 thisZone = 0;
  U32 sigFigs = 0;
  U32 snapLen = PamBackendPcap::snapLength;
  U32 linkType = 1;  // LINKTYPE_ETHERNET
};
static_assert(sizeof(FileHeader) == 24);

}  // namespace

class PamBackendPcap::PcapEthDevPam : public EthDevPam {
 public:
  PcapEthDevPam(PamBackendPcap* backend, IntfId intfId, Orba::String8 deviceName)
      : EthDevPam(intfId, std::move(deviceName)), backend_(backend) {
    backend_->pamOpened(this);
  }
  // After the detach a later doSend returns false. Frames already buffered are still reported
  // through doWritten, because their units hold a reference to this access.
  void doClose() override {
    doDetach();
    EthDevPam::doClose();
  }
  /// The backend is going: nothing more is written.
  void backendDel() noexcept { backend_ = nullptr; }

 protected:
  ~PcapEthDevPam() override { doDetach(); }
  /// Counted once the record is in the file, or dropped.
  bool doSend(Pkt const& pkt) override {
    if (!backend_) return false;
    double const now = Orba::ActivityManagerConfig::singleton()->clock()->now();
    // Comes before doQueue, whose spill may already report earlier frames of this same access.
    sendQueuedIs();
    backend_->doQueue(this, intfId(), now, pkt.data(), pkt.len());
    return true;
  }
  void doWritten(std::size_t len, int err) { queuedSendDoneIs(len, err); }

 private:
  void doDetach() noexcept {
    if (backend_) backend_->pamClosed(this);
    backend_ = nullptr;
  }
  friend class PamBackendPcap;
  PamBackendPcap* backend_;
  PcapEthDevPam* prev_ = nullptr;
  PcapEthDevPam* next_ = nullptr;
};

void PamBackendPcap::pamOpened(PcapEthDevPam* pam) noexcept {
  pam->next_ = open_;
  if (open_) open_->prev_ = pam;
  open_ = pam;
}

void PamBackendPcap::pamClosed(PcapEthDevPam* pam) noexcept {
  if (pam->prev_) pam->prev_->next_ = pam->next_;
  else open_ = pam->next_;
  if (pam->next_) pam->next_->prev_ = pam->prev_;
  pam->prev_ = pam->next_ = nullptr;
}

PamBackendPcap::PamBackendPcap(std::string path, Orba::EventLoop* loop)
    : path_(std::move(path)), records_(std::make_unique_for_overwrite<U8[]>(kBatch)) {
  if (path_ == "-") {
    fd_ = STDOUT_FILENO;
  } else {
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), path_ + ": cannot write");
    ownsFd_ = true;
  }
  // Standard output may already stand past the start of a file, and doCutBack needs offsets
  // counted from the file's beginning. A pipe has no offset: lseek gives -1 and counting starts at
  // 0.
  off_t const at = lseek(fd_, 0, SEEK_CUR);
  fileWhole_ = at > 0 ? at : 0;
  units_.reserve(256);
  FileHeader const header;
  std::memcpy(records_.get(), &header, sizeof header);
  recordsLen_ = sizeof header;
  units_.push_back({.size = sizeof header, .header = true});
  doFlush();  // a reader sees a valid, empty file from the start
  loop_ = loop ? loop : Orba::EventLoop::instance();
  if (loop_) turnEndHook_ = loop_->turnEndHookAdd([this] { doFlush(); });
}

PamBackendPcap::~PamBackendPcap() {
  // A loop that is gone took its hooks with it.
  if (loop_ && Orba::EventLoop::instance() == loop_) loop_->turnEndHookDel(turnEndHook_);
  // An access can outlive the backend, so each one is unlinked and loses its pointer here. The
  // last flush can still report to them through the references in units_.
  while (open_) {
    PcapEthDevPam* const pam = open_;
    pamClosed(pam);
    pam->backendDel();
  }
  doFlush();
  units_.clear();
  if (ownsFd_) close(fd_);
}

void PamBackendPcap::doOpen(Listener* listener, IntfId intfId, Orba::String8 const& deviceName,
                            PamSettings const& settings) {
  Orba::Ptr<PcapEthDevPam> pam(new PcapEthDevPam(this, intfId, deviceName));
  pam->settingsIs(settings);
  listener->pamOpened(pam);
}

bool PamBackendPcap::doWrite(IntfId intfId, double seconds, U8 const* data, std::size_t len) {
  doQueue(nullptr, intfId, seconds, data, len);
  return !failing_;
}

void PamBackendPcap::doQueue(PcapEthDevPam* pam, IntfId intfId, double seconds, U8 const* data, std::size_t len) {
  timeval const ts = timestamp(seconds);
  std::size_t const caplen = std::min<std::size_t>(len, snapLength);
  RecordHeader const header{static_cast<U32>(ts.tv_sec), static_cast<U32>(ts.tv_usec),
                            static_cast<U32>(caplen), static_cast<U32>(len)};
  std::size_t const size = sizeof header + caplen;
  if (recordsLen_ + size > kBatch) doSpill();  // leaves at most one record
  std::memcpy(records_.get() + recordsLen_, &header, sizeof header);
  std::memcpy(records_.get() + recordsLen_ + sizeof header, data, caplen);
  recordsLen_ += size;
  units_.push_back({Orba::Ptr<PcapEthDevPam>(pam), intfId, seconds, size, len});
}

void PamBackendPcap::doFlush() { doSpill(); }

// Say the batch holds records of 116 and 216 bytes and the output takes 200 bytes before it fails.
// The first record is done, `at` is 116 and `begun` is 84. A regular file is cut back to the end
// of the first record, and the second is lost. A pipe cannot be cut, so the second record moves to
// the front of the buffer with carried_ at 84, and the next call resumes at its byte 84.
bool PamBackendPcap::doSpill() {
  if (units_.empty()) return true;
  std::size_t done = carried_;
  int err = 0;
  while (done < recordsLen_) {
    ssize_t const n = writer_ ? writer_(fd_, records_.get() + done, recordsLen_ - done)
                              : write(fd_, records_.get() + done, recordsLen_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing sets no errno; ending the batch with EIO keeps the loop from
      // spinning.
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  std::size_t at = 0;
  std::size_t i = 0;
  // Runs before anything in the buffer moves, since doDone gives the observer a pointer into
  // records_.
  for (; i < units_.size() && at + units_[i].size <= done; at += units_[i++].size) doDone(units_[i], at);
  if (err == 0) {
    fileWhole_ += static_cast<off_t>(recordsLen_);
    units_.clear();
    recordsLen_ = carried_ = 0;
    doSay(0);
    return true;
  }
  // A record begun and not finished leaves the file, or where it cannot, is finished first next time.
  std::size_t const begun = done - at;
  bool const cut = begun == 0 || doCutBack(fileWhole_ + static_cast<off_t>(at));
  fileWhole_ += static_cast<off_t>(at);
  // The header stays even when the cut worked, because no reader understands records without it. A
  // record stays only when part of it is stuck in the output.
  bool const keep = i < units_.size() && (units_[i].header || !cut);
  for (std::size_t j = keep ? i + 1 : i; j < units_.size(); ++j) doLose(units_[j], err);
  if (keep) {
    Unit kept = std::move(units_[i]);
    std::memmove(records_.get(), records_.get() + at, kept.size);
    recordsLen_ = kept.size;
    carried_ = cut ? 0 : begun;
    units_.clear();
    units_.push_back(std::move(kept));
  } else {
    units_.clear();
    recordsLen_ = carried_ = 0;
  }
  doSay(err);
  return false;
}

void PamBackendPcap::doDone(Unit const& unit, std::size_t at) {
  if (unit.header) return;
  ++frames_;
  if (unit.pam) unit.pam->doWritten(unit.len, 0);
  // The access is told the full length and the observer the stored one: a frame of 70000 bytes
  // reports 70000 and 65535.
  std::size_t const caplen = unit.size - sizeof(RecordHeader);
  if (observer_) observer_(unit.intfId, unit.seconds, records_.get() + at + sizeof(RecordHeader), caplen);
}

void PamBackendPcap::doLose(Unit const& unit, int err) {
  ++lost_;
  ++lostInRun_;
  if (unit.pam) unit.pam->doWritten(unit.len, err);
}

bool PamBackendPcap::doCutBack(off_t whole) {
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // ftruncate does not move the file offset, so without the seek the next write would leave a gap
  // of zeros.
  return ftruncate(fd_, whole) == 0 && lseek(fd_, whole, SEEK_SET) == whole;
}

void PamBackendPcap::doSay(int err) {
  // An empty spill returns before it gets here, so failing_, and with it doWrite's false, lasts
  // until buffered bytes really go out.
  if (err == 0) {
    if (failing_) {
      ORBA_TRACE(pamTrace(), 1, "PamBackendPcap", "doWrite",
                 path_ << ": writing again after losing " << lostInRun_ << (lostInRun_ == 1 ? " frame" : " frames"));
    }
    failing_ = false;
    lostInRun_ = 0;
    return;
  }
  if (!failing_) ORBA_TRACE(pamTrace(), 0, "PamBackendPcap", "doWrite", path_ << ": cannot write: " << std::strerror(err));
  failing_ = true;
}

}  // namespace Strand
