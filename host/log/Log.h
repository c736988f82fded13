#pragma once
// Where cdpd's lines go: under systemd each line carries its priority for the journal, on a
// terminal each line starts with a time stamp; into a file or a pipe they go as they are. Every
// line starts with "cdpd: " (added when it does not) and shows its control characters as '?'.
#include <ostream>

namespace host {

class Log {
 public:
  /// Syslog priorities, as the journal reads them.
  enum class Priority { error = 3, warning = 4, info = 6, debug = 7 };
  enum class Mode { plain, terminal, journal };

  /// Routes standard error through the log while it lives; one per process.
  Log();
  ~Log();
  Log(Log const&) = delete;
  Log& operator=(Log const&) = delete;

  /// journal when standard error is the stream JOURNAL_STREAM names, terminal on a tty.
  static Mode modeOfStderr();
  /// The mode the installed log writes in (plain when none is installed).
  static Mode mode();

  /// Standard error, its next line given `priority` (a line left open is ended first); lines
  /// written without one are info.
  static std::ostream& line(Priority priority);

  /// Trace records of level 0 are errors, of level 1 warnings, above debug.
  static Priority priorityOfTraceLevel(int level) noexcept;
};

}  // namespace host
