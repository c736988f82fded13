/*
 * Words the out-of-memory message in a fixed buffer, naming the first finite soft limit it finds,
 * address space before data.
 */
#include "host/OutOfMemory.h"

#include <sys/resource.h>

#include <cstdio>

namespace host {

void doFormatOutOfMemory(char* text, std::size_t size) noexcept {
  struct Limit {
    int resource;
    char const* what;
    char const* option;
  };
  for (Limit const& l : {Limit{RLIMIT_AS, "of address space", "-v"}, Limit{RLIMIT_DATA, "of data", "-d"}}) {
    rlimit lim{};
    if (getrlimit(l.resource, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) continue;
    // The shift turns bytes into whole MiB, rounding down: a limit of 1572864 bytes is reported as
    // 1 MiB.
    std::snprintf(text, size, "out of memory (at most %llu MiB %s are allowed: ulimit %s)",
                  static_cast<unsigned long long>(lim.rlim_cur >> 20), l.what, l.option);
    return;
  }
  std::snprintf(text, size, "out of memory");
}

std::string outOfMemory() {
  char text[128];
  doFormatOutOfMemory(text, sizeof text);
  return text;
}

}  // namespace host
