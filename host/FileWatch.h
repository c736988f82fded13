#pragma once
// Tells when a file has been rewritten, or replaced by another moved onto its name.
#include <functional>
#include <string>

#include "orba/EventLoop.h"

namespace host {

/// Watches the file's directory (inotify), so that editors that write a new file and rename
/// it over the old one are seen as well as those that write in place.
class FileWatch {
 public:
  /// Throws std::system_error when the directory cannot be watched.
  FileWatch(Orba::EventLoop& loop, std::string const& path, std::function<void()> onChange);
  ~FileWatch();
  FileWatch(FileWatch const&) = delete;
  FileWatch& operator=(FileWatch const&) = delete;

 private:
  /// One call of onChange per batch of events, however many name the file.
  void handleReadable();

  Orba::EventLoop& loop_;
  std::string const name_;
  int const fd_;
  std::function<void()> const onChange_;
};

}  // namespace host
