/*
 * Builds the kernel host from the run's options; this must precede doFollow, doReload and
 * serviceStatus, which dereference it.
 */
#include "host/KernelMode.h"

#include <iostream>

namespace host {

void KernelMode::doFill() {
  Options const& o = parts_.options;
  kernel_.emplace(parts_.loop, parts_.db,
                  KernelOptions{.interfaces = o.interfaces, .management = o.management, .software = o.software,
                                .deviceMac = o.deviceMac},
                  std::cerr);
}

}  // namespace host
