#pragma once
// Which trace levels to turn on, per facility, from text like "Cdp/0-8;Cdp/9;Pam/0,1".
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class TraceSelection {
 public:
  static constexpr int levels = 10;
  /// Errors and warnings: what a facility no selection names gets.
  static constexpr std::uint16_t defaultMask = 0x3;
  /// The facilities cdpd and the plug-in trace on. Names are matched case-insensitively, as a
  /// user typing "cdp/8" means Cdp, and kept in this spelling.
  static constexpr std::array<std::string_view, 3> knownFacilities = {"Cdp", "Host", "Pam"};

  TraceSelection() = default;
  /// The selections of all `texts` taken in turn.
  static TraceSelection parsed(std::vector<std::string> const& texts);

  /// Adds the selections in `text`: FACILITY/LEVELS, several separated by ';', where LEVELS
  /// is a ','-separated list of levels N or ranges N-M within 0..9. A facility named again
  /// gains the new levels. Throws InputError naming the bad selection (an unknown facility
  /// with the list of known ones); on a throw nothing of `text` is kept.
  void doAdd(std::string_view text);

  /// Bit N set when level N is on: the levels selected for `facility`, else defaultMask.
  std::uint16_t mask(std::string_view facility) const;
  /// The facilities named so far, each with the levels selected for it.
  std::map<std::string, std::uint16_t, std::less<>> const& masks() const noexcept { return masks_; }

 private:
  std::map<std::string, std::uint16_t, std::less<>> masks_;
};

}  // namespace host
