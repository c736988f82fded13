#include "host/OutOfMemory.h"

#include <sys/resource.h>

namespace host {

std::string outOfMemory() {
  struct Limit {
    int resource;
    char const* what;
    char const* option;
  };
  for (Limit const& l : {Limit{RLIMIT_AS, "of address space", "-v"}, Limit{RLIMIT_DATA, "of data", "-d"}}) {
    rlimit lim{};
    if (getrlimit(l.resource, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) continue;
    return "out of memory (at most " + std::to_string(lim.rlim_cur >> 20) + " MiB " + l.what +
           " are allowed: ulimit " + l.option + ")";
  }
  return "out of memory";
}

}  // namespace host
