#include "host/log/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <streambuf>
#include <string>

#include "host/log/LogText.h"
#include "orba/Trace.h"

namespace host {

namespace {

/// "FILE:LINE:COLUMN: ": a message about a place in a file starts there, as a compiler's does,
/// so that editors can jump to it.
bool startsWithPlace(std::string const& line) {
  std::size_t const colon = line.find(':');
  if (colon == 0 || colon == std::string::npos) return false;
  std::size_t at = colon + 1;
  for (int field = 0; field < 2; ++field) {
    std::size_t const digits = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    if (at == digits || at >= line.size() || line[at] != ':') return false;
    ++at;
  }
  return at < line.size() && line[at] == ' ';
}

/// Already says whose it is: cdpd's, one of its commands', or a place in a file.
bool isCdpds(std::string const& line) {
  for (char const* prefix : {"cdpd: ", "cdpd status: ", "cdpd reload: "}) {
    if (line.starts_with(prefix)) return true;
  }
  return startsWithPlace(line);
}

/// Collects standard error a line at a time and writes each with the mode's prefix.
class LineBuf : public std::streambuf {
 public:
  explicit LineBuf(Log::Mode mode) : mode_(mode) {}
  ~LineBuf() override { doWriteLine(); }

  /// A line begun and not ended is ended first: each line has one priority.
  void nextPriorityIs(Log::Priority p) {
    doWriteLine();
    next_ = p;
  }
  /// The next line is a trace asked for: it keeps its own form.
  void nextIsTrace() noexcept { trace_ = true; }
  Log::Mode mode() const noexcept { return mode_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    doTake(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(char const* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) doTake(s[i]);
    return n;
  }

 private:
  void doTake(char c) {
    line_ += c;
    if (c == '\n') doWriteLine();
  }

  void doWriteLine() {
    if (line_.empty()) return;
    if (line_.ends_with('\n')) line_.pop_back();
    std::string out = prefix();
    if (!trace_ && !isCdpds(line_)) out += "cdpd: ";
    out += terminalSafe(line_);
    out += '\n';
    for (std::size_t at = 0; at < out.size();) {
      ssize_t const n = ::write(STDERR_FILENO, out.data() + at, out.size() - at);
      if (n <= 0) break;  // nowhere left to say that standard error is gone
      at += static_cast<std::size_t>(n);
    }
    line_.clear();
    next_ = Log::Priority::info;
    trace_ = false;
  }

  std::string prefix() const {
    if (mode_ == Log::Mode::journal) {
      char priority[8];
      std::snprintf(priority, sizeof priority, "<%d>", static_cast<int>(next_));
      return priority;
    }
    if (mode_ != Log::Mode::terminal) return {};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[40];
    std::size_t const n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(stamp + n, sizeof stamp - n, ".%03ld ", now.tv_nsec / 1000000);
    return stamp;
  }

  Log::Mode const mode_;
  Log::Priority next_ = Log::Priority::info;
  bool trace_ = false;
  std::string line_;
};

LineBuf* installed = nullptr;

/// Trace records with the priority of their level. Errors and warnings are said in words, as
/// an operator reads them; the place in the code only for a failed check, which is a bug to report.
class LogTraceSink : public Orba::TraceSink {
 public:
  void record(Orba::TraceRecord const& r) override {
    std::ostream& os = Log::line(Log::priorityOfTraceLevel(r.level));
    if (r.level > 1) {
      if (installed) installed->nextIsTrace();
      return Orba::StreamTraceSink(os).record(r);
    }
    if (r.check) {
      os << "cdpd: check failed: " << r.message << " (" << r.facility << ' ' << r.file << ':' << r.line << ' '
         << r.function << ")\n";
    } else {
      os << "cdpd: " << r.message << '\n';
    }
    os.flush();
  }
};

std::streambuf* saved = nullptr;
LogTraceSink traceSink;

}  // namespace

Log::Log() {
  installed = new LineBuf(modeOfStderr());
  saved = std::cerr.rdbuf(installed);
  Orba::traceSinkIs(&traceSink);
}

Log::~Log() {
  Orba::traceSinkIs(nullptr);
  std::cerr.rdbuf(saved);
  delete installed;
  installed = nullptr;
}

Log::Mode Log::modeOfStderr() {
  struct stat st{};
  if (fstat(STDERR_FILENO, &st) != 0) return Mode::plain;
  if (char const* stream = std::getenv("JOURNAL_STREAM")) {
    unsigned long long dev = 0;
    unsigned long long ino = 0;
    if (std::sscanf(stream, "%llu:%llu", &dev, &ino) == 2 && dev == st.st_dev && ino == st.st_ino) {
      return Mode::journal;
    }
  }
  return isatty(STDERR_FILENO) ? Mode::terminal : Mode::plain;
}

Log::Mode Log::mode() { return installed ? installed->mode() : Mode::plain; }

std::ostream& Log::line(Priority priority) {
  if (installed) installed->nextPriorityIs(priority);
  return std::cerr;
}

Log::Priority Log::priorityOfTraceLevel(int level) noexcept {
  if (level == 0) return Priority::error;
  return level == 1 ? Priority::warning : Priority::debug;
}

}  // namespace host
