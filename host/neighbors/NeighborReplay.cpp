/*
 * Plays a capture file into a neighbour table at the pace of the clock. One frame is read ahead:
 * doReadNext keeps its bytes and time and asks the clock to call at that time, and onTime hands
 * over each frame that is due and reads the next. When reading ends, data_ becomes null, which
 * stops the loop in onTime, and the file is closed.
 */
#include "host/neighbors/NeighborReplay.h"

#include <pcap/pcap.h>

#include "host/json/InputError.h"
#include "host/log/Log.h"

namespace host {

NeighborReplay::NeighborReplay(NeighborTable& table, Orba::Ptr<Orba::Clock const> const& clock,
                               Strand::IntfId intf, std::string const& path)
    : table_(table), intf_(intf), path_(path) {
  char error[PCAP_ERRBUF_SIZE] = {};
  pcap_ = pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
  if (!pcap_) throw InputError(path + ": " + error);
  if (pcap_datalink(pcap_) != DLT_EN10MB) {
    pcap_close(pcap_);
    pcap_ = nullptr;
    throw InputError(path + ": not a capture of Ethernet frames");
  }
  notifierIs(clock);
  hasNotificationActiveIs(true);
  doReadNext();
}

NeighborReplay::~NeighborReplay() {
  notifierIs(nullptr);
  if (pcap_) pcap_close(pcap_);
}

void NeighborReplay::doReadNext() {
  pcap_pkthdr* header = nullptr;
  u_char const* data = nullptr;
  int const got = pcap_ ? pcap_next_ex(pcap_, &header, &data) : PCAP_ERROR_BREAK;
  if (got != 1) {
    // A file cut short or a record libpcap refuses ends the play; the frames not played are said.
    if (got == PCAP_ERROR) {
      Log::line(Log::Priority::warning) << "cdpd: " << path_ << ": " << pcap_geterr(pcap_) << " (after " << played_
                                        << (played_ == 1 ? " frame" : " frames") << "; the rest of the file is not played)\n";
    }
    if (pcap_) pcap_close(pcap_);
    pcap_ = nullptr;
    data_ = nullptr;
    return;
  }
  data_ = data;
  len_ = header->caplen;
  // With nanosecond precision asked for at opening, libpcap puts nanoseconds in tv_usec, so 5 s
  // and 250000000 make 5.25.
  time_ = static_cast<double>(header->ts.tv_sec) + static_cast<double>(header->ts.tv_usec) * 1e-9;
  timeMinIs(time_ < 0 ? 0 : time_);
}

void NeighborReplay::onTime() {
  double const now = notifier()->now();
  while (data_ && time_ <= now) {
    // Must come before doReadNext, after which the bytes behind data_ are no longer valid.
    table_.doReceive(intf_, data_, len_, now);
    ++played_;
    doReadNext();
  }
}

}  // namespace host
