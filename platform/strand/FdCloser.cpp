#include "strand/FdCloser.h"

#include <liburing.h>
#include <unistd.h>

#include <cerrno>

namespace Strand {

struct FdCloser::Ring {
  io_uring ring;
};

namespace {
constexpr unsigned ringEntries = 256;
}

FdCloser& FdCloser::instance() {
  static FdCloser closer;
  return closer;
}

FdCloser::FdCloser() : ring_(new Ring) { ready_ = io_uring_queue_init(ringEntries, &ring_->ring, 0) == 0; }

FdCloser::~FdCloser() {
  if (ready_) {
    doFlush();
    io_uring_queue_exit(&ring_->ring);
  }
  delete ring_;
}

void FdCloser::doClose(int fd) {
  if (fd < 0) return;
  if (!ready_) {
    ::close(fd);
    return;
  }
  doReap(false);
  io_uring_sqe* sqe = io_uring_get_sqe(&ring_->ring);
  while (!sqe) {
    io_uring_submit(&ring_->ring);
    doReap(true);
    sqe = io_uring_get_sqe(&ring_->ring);
  }
  io_uring_prep_close(sqe, fd);
  // Straight to a worker: done inline, the close would wait in the submitting call.
  io_uring_sqe_set_flags(sqe, IOSQE_ASYNC);
  if (io_uring_submit(&ring_->ring) < 0) {
    // Not taken: the descriptor is still ours to close.
    ::close(fd);
    return;
  }
  ++inFlight_;
}

void FdCloser::doFlush() {
  if (!ready_) return;
  io_uring_submit(&ring_->ring);
  while (inFlight_ > 0 && doReap(true)) {
  }
}

bool FdCloser::doReap(bool wait) {
  io_uring_cqe* cqe = nullptr;
  if (wait && inFlight_ > 0) {
    int err;
    while ((err = io_uring_wait_cqe(&ring_->ring, &cqe)) == -EINTR) {
    }
    if (err != 0) {
      inFlight_ = 0;  // the ring is unusable; what it took is the kernel's to finish
      return false;
    }
  }
  while (io_uring_peek_cqe(&ring_->ring, &cqe) == 0 && cqe) {
    io_uring_cqe_seen(&ring_->ring, cqe);
    if (inFlight_ > 0) --inFlight_;
  }
  return true;
}

}  // namespace Strand
