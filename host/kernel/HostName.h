#pragma once
// The host name and domain that cdpd announces, from the kernel's UTS names.
#include <string>

namespace host {

struct HostName {
  std::string hostname;
  std::string domainName;

  bool operator==(HostName const&) const = default;

  /// The rule, which never asks DNS: a node name with a dot is split at its first dot into
  /// host name and domain; otherwise the domain is the kernel's domain name, unless that is
  /// empty or "(none)".
  static HostName of(std::string const& nodename, std::string const& domainname);
  /// From uname(2), in this process's UTS namespace.
  static HostName current();
};

}  // namespace host
