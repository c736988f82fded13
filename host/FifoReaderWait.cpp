/*
 * Retries a non-blocking open for writing until the FIFO has a reader, then holds the descriptor
 * until destruction.
 */
#include "host/FifoReaderWait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "host/log/Log.h"

namespace host {

FifoReaderWait::FifoReaderWait(std::string const& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  timespec const pause{0, 50'000'000};
  for (bool said = false;;) {
    fd_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0 || errno != ENXIO) return;  // another failure is the pcap writer's to tell
    if (!said) {
      Log::line(Log::Priority::info) << "cdpd: " << path << ": waiting for a reader of the FIFO\n";
      said = true;
    }
    // Doubles as the 50 ms pause between tries: it returns -1 on timeout, or takes a pending stop
    // signal. Both signals must already be blocked, or their own action would run instead.
    if (sigtimedwait(&stop, nullptr, &pause) > 0) throw Stopped();
  }
}

FifoReaderWait::~FifoReaderWait() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace host
