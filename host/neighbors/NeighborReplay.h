#pragma once
// Frames received from a pcap or pcapng file instead of the wire: each arrives on one named
// interface when the event-loop clock reaches its time stamp.
#include <string>

#include "host/neighbors/NeighborTable.h"
#include "orba/Clock.h"

struct pcap;

namespace host {

/// Time stamps are event-loop seconds as they stand, the form cdpd's own --pcap writes, so that
/// one run's output plays into another; a capture from elsewhere wants shifting first (for
/// example `editcap -t`). Frames stamped before the present arrive at once, in file order. The
/// file is read a frame at a time as the clock reaches it.
class NeighborReplay : public Orba::Clock::NotifieeConst {
 public:
  /// Opens `path` (Ethernet frames only). Throws InputError "PATH: REASON".
  NeighborReplay(NeighborTable& table, Orba::Ptr<Orba::Clock const> const& clock, Strand::IntfId intf,
                 std::string const& path);
  void onTime() override;
  std::size_t played() const noexcept { return played_; }

 protected:
  ~NeighborReplay() override;

 private:
  /// Reads the next frame and asks for its time; none left: closes the file.
  void doReadNext();

  NeighborTable& table_;
  Strand::IntfId const intf_;
  std::string const path_;
  pcap* pcap_ = nullptr;
  U8 const* data_ = nullptr;  // the frame read ahead, owned by libpcap until the next read
  std::size_t len_ = 0;
  double time_ = 0;
  std::size_t played_ = 0;
};

}  // namespace host
