/*
 * Asks sysfs whether hardware backs an interface.
 */
#include "host/kernel/KernelNetlink.h"

#include <filesystem>
#include <system_error>

namespace host {

bool KernelNetlink::hasDevice(std::string const& name) const {
  // A failed lookup gives false, not an exception.
  std::error_code error;
  return std::filesystem::exists("/sys/class/net/" + name + "/device", error);
}

}  // namespace host
