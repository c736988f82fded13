/*
 * Collects frame times per interface and draws nothing until doFinish, since the scale depends on
 * the whole run. doFinish picks the seconds per column, prints a legend and an axis, then turns
 * each interface's times into counts and the counts into marks.
 */
#include "host/summary/SummaryTimeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace host {

namespace {

double columnSeconds(double end) {
  static constexpr std::array<double, 12> steps = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
  for (double step : steps) {
    // Strictly less, because doFinish adds one column to the quotient: an end of 72 s at step 1
    // would need 73 columns, so step 2 is taken and gives 37.
    if (end / step < SummaryTimeline::maxColumns) return step;
  }
  // Rounds up to whole hours: 300000 / 72 / 3600 is about 1.16, which gives 7200 s.
  return std::ceil(end / SummaryTimeline::maxColumns / 3600) * 3600;
}

char mark(int frames) {
  if (frames == 0) return '.';
  if (frames == 1) return '#';
  return frames <= 9 ? static_cast<char>('0' + frames) : '+';
}

std::string numberText(double value) {
  std::string text = std::to_string(value);
  // "10.000000" becomes "10." and then "10"; the point stops the erasing before it reaches the
  // zeros of the whole part.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.ends_with('.')) text.pop_back();
  return text;
}

}  // namespace

void SummaryTimeline::doFrame(SummaryFrame const& frame) { times_[frame.intfId].push_back(frame.time); }

void SummaryTimeline::doFinish(double end) {
  // back() is valid because doFrame adds a time whenever it creates an entry.
  for (auto const& [intfId, times] : times_) end = std::max(end, times.back());
  double const step = columnSeconds(end);
  std::size_t const columns = static_cast<std::size_t>(end / step) + 1;
  std::size_t nameWidth = 4;
  for (auto const& [intfId, times] : times_) nameWidth = std::max(nameWidth, intfId.stringValue().size());

  os_ << "one column = " << numberText(step) << " s; # one frame, 2-9 several, + more, . none\n";
  // The axis: a tick and its time every ten columns.
  std::string ticks(columns, ' ');
  // Spare room for a label that starts near the right edge.
  std::string labels(columns + 8, ' ');
  for (std::size_t c = 0; c < columns; c += 10) {
    ticks[c] = '|';
    std::string const label = numberText(static_cast<double>(c) * step);
    labels.replace(c, label.size(), label);
  }
  labels.erase(labels.find_last_not_of(' ') + 1);
  os_ << std::string(nameWidth + 1, ' ') << labels << '\n' << std::string(nameWidth + 1, ' ') << ticks << '\n';
  // The map follows IntfId's natural order, so Ethernet2 comes before Ethernet10.
  for (auto const& [intfId, times] : times_) {
    std::vector<int> counts(columns, 0);
    for (double t : times) ++counts[std::min(columns - 1, static_cast<std::size_t>(t / step))];
    std::string row(columns, '.');
    std::transform(counts.begin(), counts.end(), row.begin(), mark);
    std::string const& name = intfId.stringValue();
    os_ << name << std::string(nameWidth + 1 - name.size(), ' ') << row << '\n';
  }
  if (times_.empty()) os_ << "(no frames)\n";
  os_.flush();
}

}  // namespace host
