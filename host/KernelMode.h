#pragma once
// cdpd on the live kernel: its links, addresses and host name play the state database.
#include <optional>

#include "host/DaemonMode.h"
#include "host/ServiceNotifier.h"
#include "host/kernel/KernelHost.h"

namespace host {

class KernelMode : public DaemonMode {
 public:
  explicit KernelMode(Parts parts) : parts_(std::move(parts)) {}

  void doFill() override;
  void doFollow() override { kernel_->doFollow(); }
  void doReload() override { kernel_->doResync(); }
  std::string source() const override { return "the kernel"; }
  std::string serviceStatus() const override { return serviceStatusOf(&*kernel_, nullptr); }

 private:
  Parts const parts_;
  std::optional<KernelHost> kernel_;
};

}  // namespace host
