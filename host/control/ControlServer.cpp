#include "host/control/ControlServer.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include "host/control/ControlRequest.h"
#include "host/control/StatusReport.h"
#include "host/json/InputError.h"
#include "host/log/Log.h"
#include "orba/ActivityManagerConfig.h"

namespace host {

namespace {

constexpr char systemRunDirectory[] = "/run/cdpd";

/// The directory this process made for its socket, removed with the socket.
std::string madeDirectory;

std::string errnoText(int err) { return std::strerror(err); }

/// What a client gets, and the log says once per failure, when an answer could not be made:
/// one request that fails (memory run out, say) must not end the daemon.
std::string failedAnswer(std::string const& request, std::exception const& e) {
  Log::line(Log::Priority::warning) << "cdpd: cannot answer \"" << request << "\": " << e.what() << '\n';
  return Json{{"error", "cannot answer \"" + request + "\": " + e.what()}}.dump(-1, ' ', false,
                                                                              Json::error_handler_t::replace);
}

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

bool socketAt(std::string const& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

/// The first entry of RUNTIME_DIRECTORY, or empty.
std::string runtimeDirectory() {
  char const* dirs = std::getenv("RUNTIME_DIRECTORY");
  std::string first(dirs ? dirs : "");
  return first.substr(0, first.find(':'));
}

int reserveOpen() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

Orba::Ptr<Orba::Clock const> clockOf() { return Orba::ActivityManagerConfig::singleton()->clock(); }

}  // namespace

/// One connection: reads a line, writes the answer as the socket takes it, then goes.
class ControlServer::Client : public Orba::Clock::NotifieeConst {
 public:
  Client(ControlServer* server, int fd) : server_(server), fd_(fd) {
    notifierIs(clockOf());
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
      if (state != ControlRequest::State::reading) return doAnswer();
      if (n == 0) return server_->doDrop(fd_);  // gone without a word
    }
  }

  /// Writes `text` (which ends in its newline) as the socket takes it, then goes.
  void doReply(std::shared_ptr<Answer const> text) {
    out_ = std::move(text);
    timeMinIs(notifier()->now() + clientTimeout);  // waiting for the report is not the client's delay
    int const fd = fd_;
    ControlServer* const server = server_;
    server->loop_.fdWritableWatchIs(fd, [server, fd] {
      auto it = server->clients_.find(fd);
      if (it != server->clients_.end()) it->second->handleWritable();
    });
    handleWritable();
  }

 private:
  /// Reads no more (the rest of an over-long request stays unread).
  void doAnswer() {
    server_->loop_.fdWatchIs(fd_, nullptr);
    if (request_.asksStatus()) return server_->doAskStatus(fd_);
    std::string text;
    try {
      text = request_.answer([] { return std::string(); }, server_->others_);
    } catch (std::exception const& e) {
      text = failedAnswer(request_.text(), e);
    }
    request_ = ControlRequest();
    doReply(std::make_shared<Answer const>(Answer{text + '\n'}));
  }

  /// Writes what the socket takes, up to writeLimit a turn: a client that reads as fast as
  /// it is written to would otherwise hold the loop for its whole answer.
  void handleWritable() {
    std::size_t left = writeLimit;
    while (part_ < out_->size() && left > 0) {
      std::string const& p = (*out_)[part_];
      if (written_ == p.size()) {
        ++part_;
        written_ = 0;
        continue;
      }
      std::size_t const size = std::min(p.size() - written_, left);
      ssize_t const n = send(fd_, p.data() + written_, size, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n < 0) return server_->doDrop(fd_);
      written_ += static_cast<std::size_t>(n);
      left -= static_cast<std::size_t>(n);
    }
    if (part_ == out_->size()) server_->doDrop(fd_);
  }

  ControlServer* const server_;
  int const fd_;
  ControlRequest request_;
  std::shared_ptr<Answer const> out_;  // shared by every client asking the same report
  std::size_t part_ = 0;
  std::size_t written_ = 0;  // of that part
};

/// The status report being built, a slice a turn: armed for the time it asks (not for 0, which
/// would stay ahead of every frame due), it runs after what was due before, frames included,
/// and lets the loop poll between two slices.
class ControlServer::Slicer : public Orba::Clock::NotifieeConst {
 public:
  explicit Slicer(ControlServer* server) : server_(server) {
    notifierIs(clockOf());
    hasNotificationActiveIs(true);
  }
  /// Whether the rows are being read: who asks now waits for the next report.
  bool building() const noexcept { return build_ != nullptr; }
  /// Starts at the next slice, so that all who ask before it share the report.
  void doStart() { timeMinIs(notifier()->now()); }
  void onTime() override {
    std::shared_ptr<Answer> text;
    try {
      if (!build_) {
        build_ = std::make_unique<StatusReportBuild>(server_->agent_(), notifier()->now(), server_->rowAddition_);
      }
      auto const budget = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(sliceBudget));
      if (!build_->doRows(server_->agent_(), budget)) return timeMinIs(notifier()->now());
      text = std::make_shared<Answer>(std::move(*build_).parts());
      text->emplace_back("\n");
    } catch (std::exception const& e) {
      // Those asking get the error; the next to ask gets a report built anew.
      text = std::make_shared<Answer>(Answer{failedAnswer("status", e) + '\n'});
    }
    build_.reset();
    server_->handleReport(std::move(text));
  }

 private:
  ~Slicer() override = default;
  ControlServer* const server_;
  std::unique_ptr<StatusReportBuild> build_;
};

/// Watches the socket again a while after a refusal found no reserve descriptor to give up.
class ControlServer::Resume : public Orba::Clock::NotifieeConst {
 public:
  static constexpr double after = 1;
  explicit Resume(ControlServer* server) : server_(server) {
    notifierIs(clockOf());
    hasNotificationActiveIs(true);
    timeMinIs(notifier()->now() + after);
  }
  void onTime() override {
    if (server_->reserve_ < 0) server_->reserve_ = reserveOpen();
    server_->loop_.fdWatchIs(server_->fd_, [s = server_] { s->handleAcceptable(); });
  }

 private:
  ~Resume() override = default;
  ControlServer* const server_;
};

ControlServer::ControlServer(Orba::EventLoop& loop, std::string path, Agent agent, std::string const& group)
    : loop_(loop), path_(std::move(path)), agent_(std::move(agent)) {
  sockaddr_un const a = addressOf(path_);
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) throw InputError("cdpd: " + path_ + " exists and is not a socket; not touching it");
    if (answers(a)) throw InUse("cdpd: control socket " + path_ + " is in use by another cdpd");
    unlink(path_.c_str());  // left by a cdpd that is gone
  }
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    int const e = errno;
    throw InputError("cdpd: control socket: " + errnoText(e), e);
  }
  mode_t const old = umask(0177);
  int const bound = bind(fd_, reinterpret_cast<sockaddr const*>(&a), sizeof a);
  int const bindErrno = errno;
  umask(old);
  if (bound != 0 || listen(fd_, 16) != 0 || lstat(path_.c_str(), &st) != 0) {
    int const e = bound != 0 ? bindErrno : errno;
    close(fd_);
    if (e == EADDRINUSE) throw InUse("cdpd: control socket " + path_ + " is in use by another cdpd");
    throw InputError("cdpd: control socket " + path_ + ": " + errnoText(e), e);
  }
  inode_ = st.st_ino;
  doSetGroup(group);
  reserve_ = reserveOpen();
  slicer_ = new Slicer(this);
  loop_.fdWatchIs(fd_, [this] { handleAcceptable(); });
}

ControlServer::~ControlServer() {
  resume_ = nullptr;
  slicer_ = nullptr;
  while (!clients_.empty()) doDrop(clients_.begin()->first);
  loop_.fdWatchDel(fd_);
  close(fd_);
  if (reserve_ >= 0) close(reserve_);
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && st.st_ino == inode_) unlink(path_.c_str());
  if (!madeDirectory.empty() && std::filesystem::path(path_).parent_path() == madeDirectory) {
    rmdir(madeDirectory.c_str());  // only when empty; in /run it takes root
    madeDirectory.clear();
  }
}

void ControlServer::doSetGroup(std::string const& group) {
  std::vector<char> buffer(16384);
  struct group g {};
  struct group* found = nullptr;
  if (getgrnam_r(group.c_str(), &g, buffer.data(), buffer.size(), &found) != 0 || !found) return;
  // Owner-only until the group is the right one. A service whose own group it is already
  // needs no chown, which its system-call filter may refuse.
  struct stat st {};
  bool const ours = lstat(path_.c_str(), &st) == 0 && st.st_gid == found->gr_gid;
  if ((!ours && lchown(path_.c_str(), static_cast<uid_t>(-1), found->gr_gid) != 0) || chmod(path_.c_str(), 0660) != 0) {
    Log::line(Log::Priority::warning) << "cdpd: control socket " << path_ << " stays owner-only: cannot give it to group "
                                      << group << ": " << errnoText(errno) << '\n';
  }
}

void ControlServer::handleAcceptable() {
  for (;;) {
    int const fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if ((errno == EMFILE || errno == ENFILE) && doRefuse()) continue;
      return;  // EAGAIN: the backlog is empty
    }
    refusing_ = false;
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

// Left in the backlog, the connection would wake the level-triggered loop at once, forever.
bool ControlServer::doRefuse() {
  int const why = errno;
  if (!refusing_) {
    Log::line(Log::Priority::warning) << "cdpd: control socket: " << errnoText(why)
                                      << "; `cdpd status` is refused until a descriptor is free\n";
  }
  refusing_ = true;
  if (reserve_ >= 0) {
    close(reserve_);
    int const fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    bool const full = fd < 0 && (errno == EMFILE || errno == ENFILE);
    if (fd >= 0) {
      close(fd);
      ++refused_;
    }
    reserve_ = reserveOpen();
    if (reserve_ >= 0 && !full) return fd >= 0;  // another may wait
  }
  // Nothing to give up: the socket is not watched for a while rather than spin.
  loop_.fdWatchDel(fd_);
  resume_ = new Resume(this);
  return false;
}

void ControlServer::doAskStatus(int fd) {
  if (slicer_->building()) return queued_.push_back(fd);
  asking_.push_back(fd);
  slicer_->doStart();
}

void ControlServer::handleReport(std::shared_ptr<Answer const> text) {
  std::vector<int> const asking = std::move(asking_);
  asking_ = std::move(queued_);
  queued_.clear();
  if (!asking_.empty()) slicer_->doStart();
  for (int fd : asking) {
    auto it = clients_.find(fd);
    if (it != clients_.end()) it->second->doReply(text);
  }
}

void ControlServer::doDrop(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  Orba::Ptr<Client> const c = it->second;  // the caller may be this client
  clients_.erase(it);
  std::erase(asking_, fd);
  std::erase(queued_, fd);
  loop_.fdWatchDel(fd);
  close(fd);
  c->timeMinIs(Orba::Clock::never);
}

std::string ControlServer::defaultPath() {
  if (std::string const given = runtimeDirectory(); !given.empty()) return given + "/control";
  if (geteuid() == 0) return std::string(systemRunDirectory) + "/control";
  if (char const* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::string(xdg) + "/cdpd/control";
  return "/tmp/cdpd-" + std::to_string(geteuid()) + "/control";
}

std::string ControlServer::defaultClientPath() {
  std::string const own = defaultPath();
  return socketAt(own) ? own : std::string(systemRunDirectory) + "/control";
}

void ControlServer::doMakeParent(std::string const& path) {
  std::filesystem::path const parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return;
  if (mkdir(parent.c_str(), 0700) == 0) {
    madeDirectory = parent.string();
    return;
  }
  if (errno != EEXIST) {
    throw InputError("cdpd: cannot make " + parent.string() + " for the control socket: " + errnoText(errno));
  }
  struct stat above {};
  struct stat st {};
  bool const shared = stat(parent.parent_path().c_str(), &above) == 0 && (above.st_mode & S_IWOTH) != 0;
  if (!shared || parent == runtimeDirectory()) return;  // one given, as by systemd, is the giver's to vouch for
  // Another user who made it first would be serving this user's `cdpd status`.
  if (lstat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 0777) != 0700) {
    throw InputError("cdpd: " + parent.string() + " is not a directory of this user's own with mode 0700; not using "
                     "it for the control socket");
  }
}

void ControlServer::doPrepareRunDirectoryFor(std::string const& user) {
  if (!runtimeDirectory().empty() || geteuid() != 0) return;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return;
  if (mkdir(systemRunDirectory, 0755) == 0) madeDirectory = systemRunDirectory;
  else if (errno != EEXIST) return;
  int const fd = open(systemRunDirectory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // One in use (a cdpd.service's) is not taken from its user: this cdpd then finds it in use.
  std::error_code e;
  bool const take = madeDirectory == systemRunDirectory || std::filesystem::is_empty(systemRunDirectory, e);
  bool const ok = !take || (fchown(fd, found->pw_uid, found->pw_gid) == 0 && fchmod(fd, 0755) == 0);
  close(fd);
  if (ok) setenv("RUNTIME_DIRECTORY", systemRunDirectory, 1);
}

}  // namespace host
