#include "host/FileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace host {

namespace {

int watchOf(std::filesystem::path const& dir) {
  int const fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
  if (inotify_add_watch(fd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    int const err = errno;
    close(fd);
    throw std::system_error(err, std::generic_category(), dir.string());
  }
  return fd;
}

std::filesystem::path directoryOf(std::string const& path) {
  std::filesystem::path const dir = std::filesystem::path(path).parent_path();
  return dir.empty() ? "." : dir;
}

}  // namespace

FileWatch::FileWatch(Orba::EventLoop& loop, std::string const& path, std::function<void()> onChange)
    : loop_(loop),
      name_(std::filesystem::path(path).filename().string()),
      fd_(watchOf(directoryOf(path))),
      onChange_(std::move(onChange)) {
  loop_.fdWatchIs(fd_, [this] { handleReadable(); });
}

FileWatch::~FileWatch() {
  loop_.fdWatchDel(fd_);
  close(fd_);
}

void FileWatch::handleReadable() {
  alignas(inotify_event) char buffer[4096];
  bool changed = false;
  ssize_t n = 0;
  while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
    for (char const* p = buffer; p < buffer + n;) {
      auto const* event = reinterpret_cast<inotify_event const*>(p);
      if (event->len > 0 && name_ == event->name) changed = true;
      p += sizeof(inotify_event) + event->len;
    }
  }
  if (changed) onChange_();
}

}  // namespace host
