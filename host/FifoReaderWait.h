#pragma once
// A FIFO as the pcap file: waiting for its reader without being deaf to a stop signal.
#include <exception>
#include <string>

namespace host {

/// Opening a FIFO for writing waits until something reads it, and a stop signal, blocked by
/// then for the event loop, could not end that wait. This waits instead, said once, and keeps
/// its own descriptor open while it lives, so that the reader does not see the end of the file
/// before the pcap writer has opened it. A path that is no FIFO costs one stat.
class FifoReaderWait {
 public:
  /// Thrown when SIGINT or SIGTERM comes while waiting: cdpd stops as it would have later.
  struct Stopped : std::exception {
    char const* what() const noexcept override { return "stopped while waiting for a reader"; }
  };

  explicit FifoReaderWait(std::string const& path);
  ~FifoReaderWait();
  FifoReaderWait(FifoReaderWait const&) = delete;
  FifoReaderWait& operator=(FifoReaderWait const&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace host
