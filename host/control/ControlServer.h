#pragma once
// The local control socket: read-only queries answered from the event loop.
#include <functional>
#include <map>
#include <string>

#include "host/control/ControlRequest.h"
#include "host/json/InputError.h"
#include "orba/Clock.h"
#include "orba/EventLoop.h"

namespace host {

/// A Unix stream socket. A client sends one request line (ControlRequest) and gets one answer,
/// after which the server closes the connection. No client can hold the loop or memory:
/// requests are bounded, writes never block, and a client that is not done within
/// `clientTimeout` seconds (sends nothing, never reads) is dropped.
class ControlServer {
 public:
  /// The answer to "status".
  using Status = std::function<std::string()>;
  static constexpr std::size_t clientsLimit = 32;
  static constexpr double clientTimeout = 5;

  /// Another cdpd serves at the path.
  class InUse : public InputError {
   public:
    using InputError::InputError;
  };

  /// Serves at `path`, owner-only (mode 0600). A socket there that answers belongs to a
  /// running cdpd: refused with InUse; one that does not (left by a dead cdpd) is taken over.
  /// Other failures throw InputError with the reason.
  ControlServer(Orba::EventLoop& loop, std::string path, Status status);
  /// Closes every connection and removes the socket file if it is still this server's.
  ~ControlServer();
  ControlServer(ControlServer const&) = delete;
  ControlServer& operator=(ControlServer const&) = delete;

  std::string const& path() const noexcept { return path_; }
  /// Answers `request` too (a read-only query like "status").
  void answerIs(std::string const& request, Status answer) { others_[request] = std::move(answer); }

  /// $RUNTIME_DIRECTORY/control (its first entry), else /run/cdpd/control for root, else
  /// $XDG_RUNTIME_DIR/cdpd/control, else /tmp/cdpd-UID/control.
  static std::string defaultPath();
  /// Makes the parent directory of `path` (mode 0700) when it is missing; one level only.
  static void doMakeParent(std::string const& path);

 private:
  class Client;
  void handleAcceptable();
  void doDrop(int fd);

  Orba::EventLoop& loop_;
  std::string const path_;
  Status const status_;
  ControlRequest::Others others_;
  int fd_ = -1;
  unsigned long inode_ = 0;
  std::map<int, Orba::Ptr<Client>> clients_;
};

}  // namespace host
