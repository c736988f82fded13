#pragma once
// Where the kernel host reads the kernel from: rtnetlink (KernelNetlink.h), or a test's or a
// fuzzer's messages, so that overruns and failed re-reads can be played in process.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "host/kernel/NetlinkMessage.h"

namespace host {

class NetlinkSource {
 public:
  virtual ~NetlinkSource() = default;

  /// Readable while change messages wait.
  virtual int fd() const = 0;
  /// One read of change messages into `buffer`: the length, 0 when nothing waits, or -ENOBUFS
  /// when messages were lost for want of room. Throws std::system_error on any other error.
  virtual ssize_t doReceive(void* buffer, std::size_t size) = 0;
  /// Everything the kernel holds now. Throws std::system_error, with the errno of what failed
  /// (EMFILE when no descriptor is left for the dump's socket, EAGAIN when changes kept
  /// interrupting it).
  virtual std::vector<NetlinkMessage> doDump() = 0;
  /// The device of this name is backed by hardware.
  virtual bool hasDevice(std::string const& name) const = 0;
};

}  // namespace host
