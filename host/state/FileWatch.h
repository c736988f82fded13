#pragma once
// Tells when a file has been rewritten, or replaced by another moved onto its name.
#include <filesystem>
#include <functional>
#include <string>

#include "orba/Clock.h"
#include "orba/EventLoop.h"

namespace host {

/// Watches the file's directory (inotify), so that editors that write a new file and rename
/// it over the old one are seen as well as those that write in place. When the directory goes,
/// that is said once on stderr and its nearest remaining ancestor is watched instead; once the
/// directory is back it is watched again, and a file already written in it counts as a change.
/// A watch that cannot be set up (no descriptor left, inotify's per-user limits) is said once
/// and tried again after 1, 2, 4... seconds, never more than a minute apart, and at each
/// doRetry (SIGHUP), since a user who freed descriptors expects it back without a restart;
/// once it works that is said, and the file counts as changed. A path that is a symbolic link
/// also has the directory of the file it leads to watched, an edit there being a change of the
/// file; where it leads is looked up again at every event of either directory, so that a link
/// pointed elsewhere is followed once one of them changes (the old version removed).
class FileWatch {
 public:
  static constexpr double retryFirst = 1;
  static constexpr double retryMax = 60;

  FileWatch(Orba::EventLoop& loop, Orba::Ptr<Orba::Clock const> const& clock, std::string const& path,
            std::function<void()> onChange);
  ~FileWatch();
  FileWatch(FileWatch const&) = delete;
  FileWatch& operator=(FileWatch const&) = delete;

  /// False while the watch could not be set up.
  bool watching() const noexcept { return fd_ >= 0; }
  /// Tries to set the watch up now if it is not; calls no onChange (the caller reloads).
  void doRetry();

 private:
  class RetryTimer;
  /// Sets the watch up; the reason it failed, or empty.
  std::string doStart();
  /// After a failed start: tries again, the pause doubled; onChange once it works.
  void handleRetryTime();
  /// Says the watch works again and cancels the timer.
  void doStopRetrying();
  /// One call of onChange per batch of events, however many name the file.
  void handleReadable();
  /// Watches the directory again if it is back, else its nearest existing ancestor; true
  /// when the directory is watched.
  bool doRewatch();
  /// Watches the directory of the file the path leads to when that is another file; true when
  /// it leads somewhere else than before.
  bool doFollowTarget();

  Orba::EventLoop& loop_;
  std::filesystem::path const dir_;
  std::string const path_;
  std::string const name_;
  std::function<void()> const onChange_;
  int fd_ = -1;
  int dirWatch_ = -1;
  int ancestorWatch_ = -1;
  int targetWatch_ = -1;
  std::filesystem::path target_;  // where the path leads, when that is not itself
  Orba::Ptr<RetryTimer> retry_;
  double retryPause_ = retryFirst;
};

}  // namespace host
