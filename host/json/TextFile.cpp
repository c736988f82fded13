/*
 * Reads a regular file whole into memory, with a bound on its size and on how long a stop must
 * wait. Everything is checked on the open descriptor rather than on the path, so a file swapped in
 * between cannot slip past. Each failure leaves through failRead() as an InputError, and Fd closes
 * the descriptor on the way.
 */
#include "host/json/TextFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/json/InputError.h"

namespace host {

namespace {

constexpr std::size_t chunk = std::size_t{1} << 20;

[[noreturn]] void failRead(std::string const& path, std::string const& reason, int systemError = 0) {
  throw InputError(path, TextPosition{}, "cannot read: " + reason, systemError);
}

[[noreturn]] void failRead(std::string const& path, int err) { failRead(path, std::strerror(err), err); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(Fd const&) = delete;
  Fd& operator=(Fd const&) = delete;
  int get() const { return fd_; }

 private:
  int const fd_;
};

}  // namespace

std::string readTextFile(std::string const& path) {
  Fd const fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) failRead(path, errno);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) failRead(path, errno);
  // Opening a directory read-only succeeds, so it has to be caught here.
  if (S_ISDIR(st.st_mode)) failRead(path, std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) failRead(path, "not a regular file");
  // Checked before the reserve below, which would otherwise allocate whatever size the file
  // claims.
  if (static_cast<std::size_t>(st.st_size) > textFileMax) {
    failRead(path, "larger than " + std::to_string(textFileMax >> 20) + " MiB");
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (std::size_t sinceCheck = 0;;) {
    ssize_t const n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failRead(path, errno);
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // The file may grow while it is read.
    if (text.size() > textFileMax) failRead(path, "larger than " + std::to_string(textFileMax >> 20) + " MiB");
    sinceCheck += static_cast<std::size_t>(n);
    // With full 64 KiB reads this asks once in 16, so the extra system call costs little.
    if (sinceCheck >= chunk) {
      sinceCheck = 0;
      if (stopSignalWaiting()) failRead(path, "interrupted by a stop signal");
    }
  }
  return text;
}

bool stopSignalWaiting() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  // A signal stays pending only while it is blocked; one that is delivered at once is not seen
  // here.
  return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}

}  // namespace host
