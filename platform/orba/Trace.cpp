/*
 * Facilities filter records by a bit mask of levels and pass those enabled to one process-wide
 * sink, which is stderr until another is set. The sink is held by plain pointer, so it must
 * outlive its use or be reset to null first.
 */
#include "orba/Trace.h"

#include <deque>
#include <iostream>

namespace Orba {
namespace {

StreamTraceSink& stderrSink() {
  static StreamTraceSink sink(std::cerr);
  return sink;
}

TraceSink* currentSink = nullptr;

}  // namespace

void TraceFacility::levelEnabledIs(int level, bool on) noexcept {
  // Levels outside the range are ignored, which also keeps the shift within the mask's width.
  if (level < 0 || level >= levels) return;
  if (on) mask_ |= 1U << level;
  else mask_ &= ~(1U << level);
}

void TraceFacility::levelsEnabledIs(int first, int last) noexcept {
  // For 0 to 3 the mask becomes 0xF; with `first` above `last` all levels end up off.
  mask_ = 0;
  for (int l = first; l <= last; ++l) levelEnabledIs(l, true);
}

void TraceFacility::emit(int level, char const* file, int line, char const* function,
                         std::string_view message, bool check) const {
  // Counted before the filter, so a failed check shows in the total even with level 0 off.
  if (check) ++checkFailures_;
  if (!isLevelEnabled(level) && !coverage_) return;
  TraceRecord r{name_, level, file, line, function, message, check};
  if (!isLevelEnabled(level)) {
    // Coverage: the record was built, but it goes nowhere.
    return;
  }
  traceSink()->record(r);
}

TraceFacility& traceFacility(std::string_view name) {
  // A deque does not move its elements when it grows at the end, so references handed out earlier
  // stay valid.
  static std::deque<TraceFacility> facilities;
  for (auto& f : facilities) {
    if (f.name() == name) return f;
  }
  return facilities.emplace_back(name);
}

void traceSinkIs(TraceSink* sink) { currentSink = sink; }

TraceSink* traceSink() { return currentSink ? currentSink : &stderrSink(); }

void StreamTraceSink::record(TraceRecord const& r) {
  os_ << r.facility << '/' << r.level << ' ' << r.file << ':' << r.line << ' ' << r.function
      << ": " << (r.check ? "check failed: " : "") << r.message << '\n';
  os_.flush();
}

}  // namespace Orba
