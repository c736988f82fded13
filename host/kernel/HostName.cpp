/*
 * Derives host name and domain from the kernel's two names; current() only fetches them and leaves
 * the rule to of().
 */
#include "host/kernel/HostName.h"

#include <sys/utsname.h>

namespace host {

HostName HostName::of(std::string const& nodename, std::string const& domainname) {
  std::size_t const dot = nodename.find('.');
  // "sw1.lab.example" gives "sw1" and "lab.example".
  if (dot != std::string::npos) return {nodename.substr(0, dot), nodename.substr(dot + 1)};
  return {nodename, domainname == "(none)" ? std::string() : domainname};
}

HostName HostName::current() {
  utsname u{};
  uname(&u);
  return of(u.nodename, u.domainname);
}

}  // namespace host
