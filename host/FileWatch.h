#pragma once
// Tells when a file has been rewritten, or replaced by another moved onto its name.
#include <filesystem>
#include <functional>
#include <string>

#include "orba/EventLoop.h"

namespace host {

/// Watches the file's directory (inotify), so that editors that write a new file and rename
/// it over the old one are seen as well as those that write in place. When the directory goes,
/// that is said once on stderr and its nearest remaining ancestor is watched instead; once the
/// directory is back it is watched again, and a file already written in it counts as a change.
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
  /// Watches the directory again if it is back, else its nearest existing ancestor; true
  /// when the directory is watched.
  bool doRewatch();

  Orba::EventLoop& loop_;
  std::filesystem::path const dir_;
  std::string const name_;
  int const fd_;
  std::function<void()> const onChange_;
  int dirWatch_ = -1;
  int ancestorWatch_ = -1;
};

}  // namespace host
