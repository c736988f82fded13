#pragma once
// The trace facility: named facilities, levels 0 to 9, a pluggable sink.
#include <sstream>
#include <string>
#include <string_view>

#include "base/Types.h"

namespace Orba {

/// One trace record as a sink receives it.
struct TraceRecord {
  std::string_view facility;
  int level;
  char const* file;
  int line;
  char const* function;
  std::string_view message;
  /// True for a failed consistency check; `message` is then the condition that should hold.
  bool check;
  char const* context = "<unknown>";
};

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void record(TraceRecord const& r) = 0;
};

class TraceFacility {
 public:
  static constexpr int levels = 10;
  explicit TraceFacility(std::string_view name) : name_(name) {}

  std::string const& name() const noexcept { return name_; }
  /// True when a record of `level` is built: the level is enabled, or coverage is on.
  bool isEnabled(int level) const noexcept { return ((mask_ >> level) & 1U) != 0 || coverage_; }
  bool isLevelEnabled(int level) const noexcept { return ((mask_ >> level) & 1U) != 0; }
  void levelEnabledIs(int level, bool on) noexcept;
  void levelsEnabledIs(int first, int last) noexcept;  // exactly these, all others off
  /// Coverage builds every record, marked not enabled, so that tests exercise the formatting.
  void coverageIs(bool on) noexcept { coverage_ = on; }

  void emit(int level, char const* file, int line, char const* function,
            std::string_view message, bool check = false) const;
  /// Number of failed consistency checks reported on this facility.
  U64 checkFailures() const noexcept { return checkFailures_; }

 private:
  std::string const name_;
  U32 mask_ = 0x3;  // errors and warnings
  bool coverage_ = false;
  mutable U64 checkFailures_ = 0;
};

/// The facility of that name, created on first use; one per process.
TraceFacility& traceFacility(std::string_view name);
/// Where records go; null restores the default sink (stderr).
void traceSinkIs(TraceSink* sink);
TraceSink* traceSink();

/// A sink that prints one line per record: level, file, line, function, message.
class StreamTraceSink : public TraceSink {
 public:
  explicit StreamTraceSink(std::ostream& os) : os_(os) {}
  void record(TraceRecord const& r) override;

 private:
  std::ostream& os_;
};

}  // namespace Orba

/// Builds and emits a record only when the level is on; `expr` is a chain for `operator<<`.
#define ORBA_TRACE(facility, level, file, function, expr)                       \
  do {                                                                          \
    ::Orba::TraceFacility const& orbaFac_ = (facility);                         \
    if (orbaFac_.isEnabled(level)) {                                            \
      std::ostringstream orbaOs_;                                               \
      orbaOs_.precision(12);                                                    \
      orbaOs_ << expr;                                                          \
      orbaFac_.emit((level), (file), __LINE__, (function), orbaOs_.view());     \
    }                                                                           \
  } while (0)

/// Reports a failed consistency check at level 0; yields whether `cond` holds.
#define ORBA_CHECK(facility, file, function, cond)                              \
  ([&]() -> bool {                                                              \
    if (cond) return true;                                                      \
    (facility).emit(0, (file), __LINE__, (function), #cond, true);              \
    return false;                                                               \
  }())
