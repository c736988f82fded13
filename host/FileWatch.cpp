/*
 * Calls onChange_ when the named file is closed after writing or moved into place. The watch sits
 * on the directory, so replacing the file by a rename is seen too. When the directory itself goes,
 * handleReadable has doRewatch watch the nearest ancestor it can, and events there bring it back
 * down step by step until the directory is watched again. dirWatch_ and ancestorWatch_ hold the
 * current watches, -1 for none.
 */
#include "host/FileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <system_error>

namespace host {

namespace {

constexpr std::uint32_t dirEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t ancestorEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

int inotifyFd() {
  int const fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
  return fd;
}

std::filesystem::path directoryOf(std::string const& path) {
  std::filesystem::path const dir = std::filesystem::path(path).parent_path();
  return dir.empty() ? "." : dir;
}

}  // namespace

FileWatch::FileWatch(Orba::EventLoop& loop, std::string const& path, std::function<void()> onChange)
    : loop_(loop),
      dir_(directoryOf(path)),
      name_(std::filesystem::path(path).filename().string()),
      fd_(inotifyFd()),
      onChange_(std::move(onChange)) {
  dirWatch_ = inotify_add_watch(fd_, dir_.c_str(), dirEvents);
  if (dirWatch_ < 0) {
    // Saved first because close may change errno. The descriptor is closed by hand, as no
    // destructor runs for an object whose constructor throws.
    int const err = errno;
    close(fd_);
    throw std::system_error(err, std::generic_category(), dir_.string());
  }
  loop_.fdWatchIs(fd_, [this] { handleReadable(); });
}

FileWatch::~FileWatch() {
  loop_.fdWatchDel(fd_);
  close(fd_);
}

// Returns true once dir_ itself is watched. With dir_ /a/b/c and only /a present, it watches /a
// and returns false; if /a/b has appeared by the second look, it goes round again and watches from
// there.
bool FileWatch::doRewatch() {
  // Bounded: a directory on the way that exists but cannot be watched waits for the next event.
  for (int tries = 0; tries < 16; ++tries) {
    if (ancestorWatch_ >= 0) inotify_rm_watch(fd_, ancestorWatch_);
    ancestorWatch_ = -1;
    dirWatch_ = inotify_add_watch(fd_, dir_.c_str(), dirEvents | IN_ONLYDIR);
    if (dirWatch_ >= 0) return true;
    // Watch the nearest ancestor that exists, for the next step of the way back to appear.
    std::filesystem::path p = dir_;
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
  // Reads until the non-blocking descriptor has nothing left, so that a burst of events ends in
  // one onChange_ call.
  while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
    for (char const* p = buffer; p < buffer + n;) {
      auto const* event = reinterpret_cast<inotify_event const*>(p);
      p += sizeof(inotify_event) + event->len;
      if (event->wd == dirWatch_) {
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) dirGone = true;
        else if (event->len > 0 && name_ == event->name) changed = true;
      } else if (event->wd == ancestorWatch_ && ancestorWatch_ >= 0) {
        ancestorMoved = true;
      }
    }
  }
  bool back = false;
  if (dirGone) {
    if (dirWatch_ >= 0) inotify_rm_watch(fd_, dirWatch_);  // moved away: the old watch follows it
    // The removal queues an IN_IGNORED for the old watch; with the number given up, that event is
    // not taken for another loss.
    dirWatch_ = -1;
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
    // The file may have come back with its directory before the watch was set, and then no event
    // tells of it.
    changed = std::filesystem::exists(dir_ / name_, ec);
  }
  if (changed) onChange_();
}

}  // namespace host
