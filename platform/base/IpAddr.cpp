/*
 * Converts IPv4 addresses to and from text. The stored value is in network order, as inet_pton and
 * inet_ntop expect, so only fromHost converts byte order.
 */
#include "base/IpAddr.h"

#include <arpa/inet.h>

#include <ostream>

namespace Strand {

IpAddr IpAddr::fromHost(U32 v) noexcept { return fromNetwork(htonl(v)); }

std::optional<IpAddr> IpAddr::parse(std::string_view text) {
  if (text.empty() || text.size() > 15) return std::nullopt;
  // inet_pton needs a terminating NUL, which a string_view may lack.
  std::string s(text);
  in_addr a{};
  if (inet_pton(AF_INET, s.c_str(), &a) != 1) return std::nullopt;
  return fromNetwork(a.s_addr);
}

std::string IpAddr::stringValue() const {
  char buf[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = value_;
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

std::ostream& operator<<(std::ostream& os, IpAddr a) { return os << a.stringValue(); }

}  // namespace Strand
