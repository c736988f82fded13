#pragma once
// Closing descriptors without waiting for the kernel.

namespace Strand {

/// Closes file descriptors off the event loop. Closing a packet socket waits out a kernel grace
/// period (about 17 ms each), which would stall the loop and make stopping with 1000 interfaces
/// take 17 s; the closes are handed to io_uring's kernel workers, which wait in parallel. Where
/// io_uring is not available, a close happens at once.
class FdCloser {
 public:
  /// The process's closer; it finishes every close handed to it before the process exits.
  static FdCloser& instance();

  FdCloser();
  ~FdCloser();
  FdCloser(FdCloser const&) = delete;
  FdCloser& operator=(FdCloser const&) = delete;

  /// Closes `fd`; the number must not be used again by the caller.
  void doClose(int fd);
  /// Waits until every close handed over so far has finished.
  void doFlush();
  bool isAsync() const noexcept { return ready_; }
  unsigned inFlight() const noexcept { return inFlight_; }

 private:
  /// Takes finished closes; false when the ring failed.
  bool doReap(bool wait);
  struct Ring;
  Ring* ring_;
  bool ready_ = false;
  unsigned inFlight_ = 0;
};

}  // namespace Strand
