#pragma once
// The local control socket: read-only queries answered from the event loop.
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/control/ControlRequest.h"
#include "host/control/StatusReport.h"
#include "host/json/InputError.h"
#include "orba/Clock.h"
#include "orba/EventLoop.h"
#include "orba/PtrInterface.h"

namespace host {

/// A Unix stream socket. A client sends one request line (ControlRequest) and gets one answer,
/// after which the server closes the connection. No client can hold the loop or memory:
/// requests are bounded, writes never block, a client that is not done within
/// `clientTimeout` seconds (sends nothing, never reads) is dropped, and the status report is
/// built `sliceBudget` seconds of a turn at a time. With every descriptor in use, a client is
/// refused (its connection closed) rather than left to wake the loop.
class ControlServer {
 public:
  /// The agent whose status is asked for (null while there is none).
  using Agent = std::function<Orba::PtrInterface const*()>;
  static constexpr std::size_t clientsLimit = 32;
  static constexpr double clientTimeout = 5;
  static constexpr double sliceBudget = 0.004;
  /// What one client's answer may write in one turn.
  static constexpr std::size_t writeLimit = 256 * 1024;
  /// Members of this system group may ask, when it exists.
  static constexpr char askersGroup[] = "cdpd";

  /// Another cdpd serves at the path.
  class InUse : public InputError {
   public:
    using InputError::InputError;
  };

  /// Serves at `path`, mode 0660 with group `group` when that group exists, else owner-only
  /// (0600). A socket there that answers belongs to a running cdpd: refused with InUse; one
  /// that does not (left by a dead cdpd) is taken over. Other failures throw InputError.
  ControlServer(Orba::EventLoop& loop, std::string path, Agent agent, std::string const& group = askersGroup);
  /// Closes every connection and removes the socket file if it is still this server's, and
  /// the directory doMakeParent made for it.
  ~ControlServer();
  ControlServer(ControlServer const&) = delete;
  ControlServer& operator=(ControlServer const&) = delete;

  std::string const& path() const noexcept { return path_; }
  std::size_t clients() const noexcept { return clients_.size(); }
  /// Connections closed unanswered for want of a descriptor.
  std::size_t refused() const noexcept { return refused_; }
  /// Answers `request` too (a read-only query like "status"), at once, in one piece.
  void answerIs(std::string const& request, std::function<std::string()> answer) {
    others_[request] = std::move(answer);
  }
  /// What each row of the status reports built from now on gets besides the agent's.
  void statusRowAdditionIs(StatusRowAddition addition) { rowAddition_ = std::move(addition); }

  /// $RUNTIME_DIRECTORY/control (its first entry), else /run/cdpd/control for root, else
  /// $XDG_RUNTIME_DIR/cdpd/control, else /tmp/cdpd-UID/control.
  static std::string defaultPath();
  /// Where `cdpd status` asks by default: defaultPath() when a socket is there, else the
  /// system's /run/cdpd/control (the service's, which members of group cdpd may ask).
  static std::string defaultClientPath();
  /// Makes the parent directory of `path` (mode 0700) when it is missing; one level only. In a
  /// directory others may write to (/tmp), only a directory of this user's own with mode 0700
  /// is used, whoever made it: anything else there throws InputError.
  static void doMakeParent(std::string const& path);
  /// Started as root, about to become `user` outside systemd: makes /run/cdpd theirs (0755;
  /// one that exists only when empty), where root's `cdpd status` asks, and names it in RUNTIME_DIRECTORY for defaultPath(), as
  /// systemd would. Does nothing when RUNTIME_DIRECTORY is set or this process is not root.
  static void doPrepareRunDirectoryFor(std::string const& user);

 private:
  /// An answer in the pieces it was built in.
  using Answer = std::vector<std::string>;
  class Client;
  class Slicer;
  class Resume;
  void handleAcceptable();
  /// Closes one waiting connection unanswered; true when the next may be tried.
  bool doRefuse();
  void doAskStatus(int fd);
  void handleReport(std::shared_ptr<Answer const> text);
  void doDrop(int fd);
  void doSetGroup(std::string const& group);

  Orba::EventLoop& loop_;
  std::string const path_;
  Agent const agent_;
  ControlRequest::Others others_;
  StatusRowAddition rowAddition_;
  int fd_ = -1;
  int reserve_ = -1;  // a descriptor given up to refuse a client when none is left
  unsigned long inode_ = 0;
  std::map<int, Orba::Ptr<Client>> clients_;
  std::vector<int> asking_;  // waiting for the report being built
  std::vector<int> queued_;  // asked after it started: waiting for the next
  std::size_t refused_ = 0;
  bool refusing_ = false;  // said once until a client is accepted again
  Orba::Ptr<Slicer> slicer_;
  Orba::Ptr<Resume> resume_;
};

}  // namespace host
