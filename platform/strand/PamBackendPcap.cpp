#include "strand/PamBackendPcap.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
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

/// libpcap's reason, less the "PATH: " it puts before it.
std::string reasonWithoutPath(std::string const& path, std::string reason) {
  std::string const lead = path + ": ";
  if (reason.starts_with(lead)) reason.erase(0, lead.size());
  return reason;
}

/// Rounded to the microsecond, carrying into the next second.
timeval timestamp(double seconds) {
  double whole = std::floor(seconds);
  long micros = std::lround((seconds - whole) * 1e6);
  if (micros == 1000000) {
    whole += 1;
    micros = 0;
  }
  return {static_cast<time_t>(whole), static_cast<suseconds_t>(micros)};
}

constexpr std::size_t kBatch = std::size_t{1} << 18;
static_assert(kBatch >= 16 + PamBackendPcap::snapLength);

// A record header of pcap-savefile(5), in the byte order of the file header libpcap wrote.
struct RecordHeader {
  U32 seconds;
  U32 micros;
  U32 caplen;
  U32 len;
};
static_assert(sizeof(RecordHeader) == 16);

}  // namespace

class PamBackendPcap::PcapEthDevPam : public EthDevPam {
 public:
  PcapEthDevPam(PamBackendPcap* backend, IntfId intfId, Orba::String8 deviceName)
      : EthDevPam(intfId, std::move(deviceName)), backend_(backend) {
    backend_->pamOpened(this);
  }
  void doClose() override {
    doDetach();
    EthDevPam::doClose();
  }
  /// The backend is going: nothing more is written.
  void backendDel() noexcept { backend_ = nullptr; }

 protected:
  ~PcapEthDevPam() override { doDetach(); }
  bool doSend(Pkt const& pkt) override {
    if (!backend_) return false;
    double const now = Orba::ActivityManagerConfig::singleton()->clock()->now();
    return backend_->doWrite(intfId(), now, pkt.data(), pkt.len());
  }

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
  pcap_ = pcap_open_dead(DLT_EN10MB, snapLength);
  if (pcap_ == nullptr) throw std::runtime_error(path_ + ": cannot write: out of memory");
  errno = 0;
  dumper_ = pcap_dump_open(pcap_, path_.c_str());
  if (dumper_ == nullptr) {
    int const err = errno;
    std::string const reason = reasonWithoutPath(path_, pcap_geterr(pcap_));
    pcap_close(pcap_);
    // The system's reason with its errno, so that a caller can tell it from a bad path.
    if (err != 0 && reason == std::strerror(err)) throw std::system_error(err, std::generic_category(), path_ + ": cannot write");
    throw std::runtime_error(path_ + ": cannot write: " + reason);
  }
  doFlush();  // a reader sees a valid, empty file from the start
  loop_ = loop ? loop : Orba::EventLoop::instance();
  if (loop_) turnEndHook_ = loop_->turnEndHookAdd([this] { doFlush(); });
}

PamBackendPcap::~PamBackendPcap() {
  // A loop that is gone took its hooks with it.
  if (loop_ && Orba::EventLoop::instance() == loop_) loop_->turnEndHookDel(turnEndHook_);
  while (open_) {
    PcapEthDevPam* const pam = open_;
    pamClosed(pam);
    pam->backendDel();
  }
  doFlush();
  pcap_dump_close(dumper_);
  pcap_close(pcap_);
}

void PamBackendPcap::doOpen(Listener* listener, IntfId intfId, Orba::String8 const& deviceName,
                            PamSettings const& settings) {
  Orba::Ptr<PcapEthDevPam> pam(new PcapEthDevPam(this, intfId, deviceName));
  pam->settingsIs(settings);
  listener->pamOpened(pam);
}

bool PamBackendPcap::doWrite(IntfId intfId, double seconds, U8 const* data, std::size_t len) {
  timeval const ts = timestamp(seconds);
  std::size_t const caplen = std::min<std::size_t>(len, snapLength);
  RecordHeader const header{static_cast<U32>(ts.tv_sec), static_cast<U32>(ts.tv_usec),
                            static_cast<U32>(caplen), static_cast<U32>(len)};
  std::size_t const size = sizeof header + caplen;  // at most a batch
  if (recordsLen_ + size > kBatch) doSpill();
  std::memcpy(records_.get() + recordsLen_, &header, sizeof header);
  std::memcpy(records_.get() + recordsLen_ + sizeof header, data, caplen);
  recordsLen_ += size;
  if (failing_) return false;
  ++frames_;
  if (observer_) observer_(intfId, seconds, data, len);
  return true;
}

bool PamBackendPcap::doSpill() {
  if (recordsLen_ == 0) return true;
  FILE* const f = pcap_dump_file(dumper_);
  std::fwrite(records_.get(), 1, recordsLen_, f);
  recordsLen_ = 0;
  // stdio writes a full buffer out by itself; a failure there shows at once.
  return std::ferror(f) == 0 || doCheck(false);
}

void PamBackendPcap::doFlush() {
  bool const spilled = doSpill();
  doCheck(spilled && pcap_dump_flush(dumper_) == 0 && std::ferror(pcap_dump_file(dumper_)) == 0);
}

bool PamBackendPcap::doCheck(bool ok) {
  if (ok) {
    failing_ = false;
    return true;
  }
  if (!failing_) {
    ORBA_TRACE(pamTrace(), 0, "PamBackendPcap", "doWrite", path_ << ": cannot write: " << std::strerror(errno));
  }
  failing_ = true;
  std::clearerr(pcap_dump_file(dumper_));
  return false;
}

}  // namespace Strand
