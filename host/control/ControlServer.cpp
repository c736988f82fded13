#include "host/control/ControlServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/control/ControlRequest.h"
#include "host/json/InputError.h"
#include "orba/ActivityManagerConfig.h"

namespace host {

namespace {

std::string errnoText(int err) { return std::strerror(err); }

sockaddr_un addressOf(std::string const& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) {
    throw InputError("cdpd: control socket path too long (" + std::to_string(path.size()) + " bytes, at most " +
                     std::to_string(sizeof a.sun_path - 1) + "): " + path);
  }
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return a;
}

/// True when a server answers at `path`.
bool answers(sockaddr_un const& a) {
  int const fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool const ok = connect(fd, reinterpret_cast<sockaddr const*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

}  // namespace

/// One connection: reads a line, writes the answer as the socket takes it, then goes.
class ControlServer::Client : public Orba::Clock::NotifieeConst {
 public:
  Client(ControlServer* server, int fd) : server_(server), fd_(fd) {
    notifierIs(Orba::ActivityManagerConfig::singleton()->clock());
    hasNotificationActiveIs(true);
    timeMinIs(notifier()->now() + clientTimeout);
  }
  int fd() const noexcept { return fd_; }
  void onTime() override { server_->doDrop(fd_); }  // too slow: sent nothing, or never read

  void handleReadable() {
    char buf[512];
    for (;;) {
      ssize_t const n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n < 0) return server_->doDrop(fd_);
      // Done sending (0): a request without its newline is still answered.
      auto const state = n == 0 ? request_.doEnd() : request_.doTake(std::string_view(buf, static_cast<std::size_t>(n)));
      if (state != ControlRequest::State::reading) return doReply(request_.answer(server_->status_, server_->others_));
      if (n == 0) return server_->doDrop(fd_);  // gone without a word
    }
  }

  void handleWritable() {
    while (written_ < out_.size()) {
      ssize_t const n = send(fd_, out_.data() + written_, out_.size() - written_, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n < 0) return server_->doDrop(fd_);
      written_ += static_cast<std::size_t>(n);
    }
    server_->doDrop(fd_);
  }

 private:
  /// Reads no more (the rest of an over-long request stays unread) and writes `text`.
  void doReply(std::string text) {
    out_ = std::move(text);
    out_ += '\n';
    request_ = ControlRequest();
    int const fd = fd_;
    ControlServer* const server = server_;
    server->loop_.fdWatchIs(fd, nullptr);
    server->loop_.fdWritableWatchIs(fd, [server, fd] {
      auto it = server->clients_.find(fd);
      if (it != server->clients_.end()) it->second->handleWritable();
    });
    handleWritable();
  }

  ControlServer* const server_;
  int const fd_;
  ControlRequest request_;
  std::string out_;
  std::size_t written_ = 0;
};

ControlServer::ControlServer(Orba::EventLoop& loop, std::string path, Status status)
    : loop_(loop), path_(std::move(path)), status_(std::move(status)) {
  sockaddr_un const a = addressOf(path_);
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) throw InputError("cdpd: " + path_ + " exists and is not a socket; not touching it");
    if (answers(a)) throw InUse("cdpd: control socket " + path_ + " is in use by another cdpd");
    unlink(path_.c_str());  // left by a cdpd that is gone
  }
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw InputError("cdpd: control socket: " + errnoText(errno));
  mode_t const old = umask(0177);
  int const bound = bind(fd_, reinterpret_cast<sockaddr const*>(&a), sizeof a);
  int const bindErrno = errno;
  umask(old);
  if (bound != 0 || listen(fd_, 16) != 0 || lstat(path_.c_str(), &st) != 0) {
    int const e = bound != 0 ? bindErrno : errno;
    close(fd_);
    if (e == EADDRINUSE) throw InUse("cdpd: control socket " + path_ + " is in use by another cdpd");
    throw InputError("cdpd: control socket " + path_ + ": " + errnoText(e));
  }
  inode_ = st.st_ino;
  loop_.fdWatchIs(fd_, [this] { handleAcceptable(); });
}

ControlServer::~ControlServer() {
  while (!clients_.empty()) doDrop(clients_.begin()->first);
  loop_.fdWatchDel(fd_);
  close(fd_);
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) unlink(path_.c_str());
}

void ControlServer::handleAcceptable() {
  for (;;) {
    int const fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN, or out of descriptors: the rest wait in the backlog
    }
    if (clients_.size() >= clientsLimit) {
      close(fd);
      continue;
    }
    Orba::Ptr<Client> c(new Client(this, fd));
    clients_.emplace(fd, c);
    loop_.fdWatchIs(fd, [this, fd] {
      auto it = clients_.find(fd);
      if (it != clients_.end()) it->second->handleReadable();
    });
  }
}

void ControlServer::doDrop(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  Orba::Ptr<Client> const c = it->second;  // the caller may be this client
  clients_.erase(it);
  loop_.fdWatchDel(fd);
  close(fd);
  c->timeMinIs(Orba::Clock::never);
}

std::string ControlServer::defaultPath() {
  if (char const* dirs = std::getenv("RUNTIME_DIRECTORY"); dirs && *dirs) {
    std::string first(dirs);
    first = first.substr(0, first.find(':'));
    return first + "/control";
  }
  if (geteuid() == 0) return "/run/cdpd/control";
  if (char const* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::string(xdg) + "/cdpd/control";
  return "/tmp/cdpd-" + std::to_string(geteuid()) + "/control";
}

void ControlServer::doMakeParent(std::string const& path) {
  std::string const parent = std::filesystem::path(path).parent_path().string();
  if (parent.empty() || mkdir(parent.c_str(), 0700) == 0 || errno == EEXIST) return;
  throw InputError("cdpd: cannot make " + parent + " for the control socket: " + errnoText(errno));
}

}  // namespace host
