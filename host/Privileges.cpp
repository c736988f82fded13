/*
 * Looks the target user up, then changes uid, gid and supplementary groups in one libcap-ng call,
 * with CAP_NET_RAW as the only capability that can be kept. The second check opens a raw packet
 * socket and closes it at once, so the kernel's own answer counts, not a capability bit. Both
 * report failure by throwing and return quietly on success.
 */
#include "host/Privileges.h"

#include <cap-ng.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "host/json/InputError.h"

namespace host {

void Privileges::doSwitchTo(std::string const& user, bool keepNetRaw) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  int const err = getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (!found) {
    throw InputError("cdpd: --user: no such user \"" + user + "\"" +
                     (err != 0 ? std::string(" (") + std::strerror(err) + ")" : std::string()));
  }
  // Both uids have to match: with only one of them equal, the process still goes through the root
  // check below.
  if (geteuid() == found->pw_uid && getuid() == found->pw_uid) return;
  if (geteuid() != 0) throw std::runtime_error("--user " + user + ": switching users needs cdpd started as root");
  // The sets start empty, so the capability added next is the only one left to carry over the
  // change of id.
  capng_clear(CAPNG_SELECT_BOTH);
  if (keepNetRaw && capng_update(CAPNG_ADD, static_cast<capng_type_t>(CAPNG_EFFECTIVE | CAPNG_PERMITTED), CAP_NET_RAW) != 0) {
    throw std::runtime_error("--user " + user + ": cannot keep CAP_NET_RAW");
  }
  int const rc = capng_change_id(static_cast<int>(found->pw_uid), static_cast<int>(found->pw_gid),
                                 static_cast<capng_flags_t>(CAPNG_INIT_SUPP_GRP | CAPNG_CLEAR_BOUNDING));
  if (rc != 0) {
    throw std::runtime_error("--user " + user + ": switching failed (libcap-ng error " + std::to_string(rc) + ", " +
                             std::strerror(errno) + ")");
  }
}

void Privileges::doCheckRawAccess() {
  int const fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    close(fd);
    return;
  }
  if (errno == EPERM || errno == EACCES) {
    throw std::runtime_error("missing capability CAP_NET_RAW: run as root, or grant it with setcap cap_net_raw+ep");
  }
  throw std::system_error(errno, std::generic_category(), "packet socket");
}

}  // namespace host
