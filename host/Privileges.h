#pragma once
// Giving up root: the switch to another user that keeps only what sending needs.

#include <string>

namespace host {

class Privileges {
 public:
  /// Started as root: becomes `user` (its uid, gid and groups), keeping CAP_NET_RAW when
  /// `keepNetRaw` and no other capability, the bounding set included. Started as `user`
  /// already: nothing to do. Throws InputError for an unknown user, std::runtime_error when
  /// the switch is not allowed or fails.
  static void doSwitchTo(std::string const& user, bool keepNetRaw);

  /// Throws std::runtime_error naming CAP_NET_RAW when this process may not make packet
  /// sockets: frames would fail on every interface, so cdpd stops before it starts.
  static void doCheckRawAccess();
};

}  // namespace host
