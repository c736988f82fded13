/*
 * Keeps one inotify descriptor on the event loop with up to three watches on it: the file's
 * directory, the directory a symbolic link leads to, and, while the file's directory is missing,
 * an ancestor of it. doStart opens it from the constructor, or later from the retry timer or
 * doRetry. From then on handleReadable drains the events, sorts them by watch number, repairs the
 * watches through doRewatch and doFollowTarget, and then calls onChange_ at most once. A watch
 * number of -1 means there is none, and an fd_ of -1 that the whole watch is down.
 */
#include "host/state/FileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "host/log/Log.h"

namespace host {

namespace {

constexpr std::uint32_t dirEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// IN_CREATE and IN_MOVED_TO tell of a missing directory on the way being made or moved into place;
// the self events tell of the ancestor itself going.
constexpr std::uint32_t ancestorEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::filesystem::path directoryOf(std::string const& path) {
  std::filesystem::path const dir = std::filesystem::path(path).parent_path();
  return dir.empty() ? "." : dir;
}

}  // namespace

/// Calls its owner back when the pause before the next try is over.
class FileWatch::RetryTimer : public Orba::Clock::NotifieeConst {
 public:
  RetryTimer(Orba::Ptr<Orba::Clock const> const& clock, std::function<void()> onTime) : onTime_(std::move(onTime)) {
    notifierIs(clock);
    hasNotificationActiveIs(true);
  }
  void onTime() override {
    if (onTime_) onTime_();
  }
  void doCancel() {
    onTime_ = nullptr;
    timeMinIs(Orba::Clock::never);
  }

 private:
  ~RetryTimer() override = default;
  std::function<void()> onTime_;
};

FileWatch::FileWatch(Orba::EventLoop& loop, Orba::Ptr<Orba::Clock const> const& clock, std::string const& path,
                     std::function<void()> onChange)
    : loop_(loop),
      dir_(directoryOf(path)),
      path_(path),
      name_(std::filesystem::path(path).filename().string()),
      onChange_(std::move(onChange)) {
  std::string const why = doStart();
  if (why.empty()) return;
  Log::line(Log::Priority::warning) << "cdpd: not watching " << path_ << " for changes (" << why
                                    << "); trying again, SIGHUP still reloads\n";
  retry_ = new RetryTimer(clock, [this] { handleRetryTime(); });
  retry_->timeMinIs(clock->now() + retryPause_);
}

FileWatch::~FileWatch() {
  // The timer's callback holds this object's address, so it is dropped before the object goes.
  if (retry_) retry_->doCancel();
  if (fd_ < 0) return;
  // Taken off the loop while the descriptor is still open, since its number may be reused once
  // closed.
  loop_.fdWatchDel(fd_);
  close(fd_);
}

std::string FileWatch::doStart() {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return std::string("inotify_init1: ") + std::strerror(errno);
  dirWatch_ = inotify_add_watch(fd_, dir_.c_str(), dirEvents);
  if (dirWatch_ < 0) {
    // The text is made before close, which may overwrite errno.
    std::string const why = dir_.string() + ": " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return why;
  }
  loop_.fdWatchIs(fd_, [this] { handleReadable(); });
  doFollowTarget();
  return {};
}

bool FileWatch::doFollowTarget() {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::canonical(path_, ec);
  // Both sides are resolved, so a link among the directories alone does not count: with /etc
  // leading to /conf, /etc/a and its target are both /conf/a. A path that cannot be resolved gives
  // an empty target.
  std::filesystem::path const here = std::filesystem::canonical(dir_, ec) / name_;
  if (ec || target == here) target.clear();
  if (target == target_) return false;
  // The same directory as the path's gives the same watch, which must stay.
  if (targetWatch_ >= 0 && targetWatch_ != dirWatch_) inotify_rm_watch(fd_, targetWatch_);
  targetWatch_ = target.empty() ? -1 : inotify_add_watch(fd_, target.parent_path().c_str(), dirEvents | IN_ONLYDIR);
  target_ = std::move(target);
  return true;
}

void FileWatch::doRetry() {
  // retry_ is set whenever the watch is down, so doStopRetrying can rely on it.
  if (watching() || !doStart().empty()) return;
  doStopRetrying();
}

void FileWatch::handleRetryTime() {
  if (!doStart().empty()) {
    retryPause_ = std::min(retryPause_ * 2, retryMax);
    retry_->timeMinIs(retry_->notifier()->now() + retryPause_);
    return;
  }
  doStopRetrying();
  onChange_();  // it may have changed while nobody watched
}

void FileWatch::doStopRetrying() {
  Log::line(Log::Priority::info) << "cdpd: watching " << path_ << " for changes again\n";
  retry_->doCancel();
  retry_ = nullptr;
}

bool FileWatch::doRewatch() {
  // Bounded: a directory on the way that exists but cannot be watched waits for the next event.
  for (int tries = 0; tries < 16; ++tries) {
    if (ancestorWatch_ >= 0) inotify_rm_watch(fd_, ancestorWatch_);
    ancestorWatch_ = -1;
    dirWatch_ = inotify_add_watch(fd_, dir_.c_str(), dirEvents | IN_ONLYDIR);
    if (dirWatch_ >= 0) return true;
    // Watch the nearest ancestor that exists, for the next step of the way back to appear.
    std::filesystem::path p = dir_;
    // For /a/b/c with only /a left, /a/b fails and /a is watched; rest is then "b/c", and if /a/b
    // has appeared by now the outer loop goes round again.
    do {
      p = p.parent_path();
      ancestorWatch_ = inotify_add_watch(fd_, (p.empty() ? std::filesystem::path(".") : p).c_str(),
                                         ancestorEvents | IN_ONLYDIR);
    } while (ancestorWatch_ < 0 && !p.empty() && p != p.root_path());
    // What appeared before the watch was in place sends no event: look once more.
    std::error_code ec;
    auto const rest = dir_.lexically_relative(p.empty() ? std::filesystem::path(".") : p);
    if (rest.empty() || !std::filesystem::is_directory(p / *rest.begin(), ec)) return false;
  }
  return false;
}

void FileWatch::handleReadable() {
  alignas(inotify_event) char buffer[4096];
  bool changed = false, dirGone = false, ancestorMoved = false;
  ssize_t n = 0;
  // The descriptor does not block, so read fails once the queue is empty and ends the loop.
  while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
    for (char const* p = buffer; p < buffer + n;) {
      auto const* event = reinterpret_cast<inotify_event const*>(p);
      p += sizeof(inotify_event) + event->len;
      // An event about a watched directory itself carries no name. The target's name is also
      // accepted on dirWatch_ when both files share a directory, as the two watch numbers are then
      // equal.
      bool const named = event->len > 0 && (name_ == event->name || (targetWatch_ >= 0 && event->wd == targetWatch_ &&
                                                                      target_.filename() == event->name));
      if (event->wd == dirWatch_) {
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) dirGone = true;
        else if (named) changed = true;
      } else if (event->wd == targetWatch_ && targetWatch_ >= 0) {
        changed = changed || named;  // its directory going is found below: the path leads elsewhere
      } else if (event->wd == ancestorWatch_ && ancestorWatch_ >= 0) {
        ancestorMoved = true;
      }
    }
  }
  bool back = false;
  if (dirGone) {
    if (targetWatch_ == dirWatch_) {  // went with it
      targetWatch_ = -1;
      target_.clear();
    }
    if (dirWatch_ >= 0) inotify_rm_watch(fd_, dirWatch_);  // moved away: the old watch follows it
    dirWatch_ = -1;
    // Events for the file in the lost directory no longer matter; whether it counts as changed is
    // settled below, by its presence in the directory that came back.
    changed = false;
    back = doRewatch();
    std::cerr << "cdpd: " << dir_.string()
              << ": the directory is gone; its file is watched again once it is back (SIGHUP still reloads)\n";
  } else if (ancestorMoved) {
    back = doRewatch();
  }
  if (back) {
    std::cerr << "cdpd: " << dir_.string() << ": the directory is back\n";
    std::error_code ec;
    changed = std::filesystem::exists(dir_ / name_, ec);
  }
  if (dirWatch_ >= 0 && doFollowTarget()) changed = true;
  if (changed) onChange_();
}

}  // namespace host
