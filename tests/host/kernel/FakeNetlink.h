#pragma once
// A NetlinkSource played by a test: the dump it gives, change messages queued as the kernel
// would send them, overruns and failed dumps where the test puts them.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "host/kernel/NetlinkParser.h"
#include "host/kernel/NetlinkSource.h"

class FakeNetlink final : public host::NetlinkSource {
 public:
  FakeNetlink() : fd_(eventfd(0, EFD_NONBLOCK | EFD_SEMAPHORE | EFD_CLOEXEC)) {}
  ~FakeNetlink() override { close(fd_); }
  FakeNetlink(FakeNetlink const&) = delete;
  FakeNetlink& operator=(FakeNetlink const&) = delete;

  /// What the next dumps give: the messages of these bytes.
  void dumpIs(char const* data, std::size_t size) { dump_ = host::parseNetlink(data, size).messages; }
  void dumpMessagesIs(std::vector<host::NetlinkMessage> messages) { dump_ = std::move(messages); }
  /// One read's bytes, queued.
  void doQueue(char const* data, std::size_t size) { doPush(std::string(data, size)); }
  /// A read that finds messages lost.
  void doQueueOverrun() { doPush(std::nullopt); }
  /// The next `count` dumps fail with `err`, as the real ones say it.
  void dumpFailureIs(int err, char const* what, int count) {
    failErr_ = err;
    failWhat_ = what;
    failures_ = count;
  }

  int fd() const override { return fd_; }
  ssize_t doReceive(void* buffer, std::size_t size) override {
    if (reads_.empty()) return 0;
    std::uint64_t one;
    (void)!read(fd_, &one, sizeof one);
    std::optional<std::string> const r = std::move(reads_.front());
    reads_.pop_front();
    if (!r) return -ENOBUFS;
    std::size_t const n = std::min(size, r->size());
    std::memcpy(buffer, r->data(), n);
    return static_cast<ssize_t>(n);
  }
  std::vector<host::NetlinkMessage> doDump() override {
    ++dumps;
    if (failures_ > 0) {
      --failures_;
      throw std::system_error(failErr_, std::generic_category(), failWhat_);
    }
    return dump_;
  }
  bool hasDevice(std::string const& name) const override { return hardware.count(name) > 0; }

  std::size_t queued() const { return reads_.size(); }

  std::set<std::string> hardware;
  int dumps = 0;

 private:
  void doPush(std::optional<std::string> read) {
    reads_.push_back(std::move(read));
    std::uint64_t const one = 1;
    (void)!write(fd_, &one, sizeof one);
  }

  int const fd_;
  std::vector<host::NetlinkMessage> dump_;
  std::deque<std::optional<std::string>> reads_;
  int failErr_ = 0;
  char const* failWhat_ = "";
  int failures_ = 0;
};
