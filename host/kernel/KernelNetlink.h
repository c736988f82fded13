#pragma once
// The live kernel as a NetlinkSource: one listening rtnetlink socket for the changes, and a
// socket of its own for each dump.
#include "host/kernel/NetlinkSocket.h"
#include "host/kernel/NetlinkSource.h"

namespace host {

class KernelNetlink final : public NetlinkSource {
 public:
  /// Throws std::system_error when the listening socket cannot be made.
  KernelNetlink() : events_(true) {}

  int fd() const override { return events_.fd(); }
  ssize_t doReceive(void* buffer, std::size_t size) override { return events_.doReceive(buffer, size); }
  /// A socket opened for the dump alone, so that change messages queued meanwhile stay apart.
  std::vector<NetlinkMessage> doDump() override { return NetlinkSocket(false).doDump(); }
  /// /sys/class/net/NAME/device exists.
  bool hasDevice(std::string const& name) const override;

 private:
  NetlinkSocket events_;
};

}  // namespace host
