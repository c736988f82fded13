/*
 * Turns selection text into one bit mask per facility. doAdd cuts the text at ';', SelectionParser
 * cuts each selection at its first '/' and ORs together the masks of its ','-separated items, and
 * the result is merged into what earlier calls selected. Spaces and tabs around names, levels and
 * separators are dropped on the way.
 */
#include "host/TraceSelection.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "host/json/InputError.h"

namespace host {

namespace {

std::string_view trimmed(std::string_view s) {
  std::size_t const first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

/// The pieces of `s` between `separator`s.
std::vector<std::string_view> split(std::string_view s, char separator) {
  // An empty piece is kept, also for empty input, and the callers decide: doAdd skips it, so a
  // trailing ';' is accepted, while itemMask rejects it, so "Cdp/0," fails.
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t const at = s.find(separator);
    parts.push_back(trimmed(s.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

/// The known facility `name` means, in its own spelling; empty when none.
std::string_view knownFacility(std::string_view name) {
  for (std::string_view known : TraceSelection::knownFacilities) {
    if (sameIgnoringCase(known, name)) return known;
  }
  return {};
}

std::string knownList() {
  std::string list;
  for (std::string_view known : TraceSelection::knownFacilities) {
    if (!list.empty()) list += ", ";
    list += known;
  }
  return list;
}

class SelectionParser {
 public:
  explicit SelectionParser(std::string_view selection) : selection_(selection) {}

  /// The facility and its level mask; throws InputError.
  std::pair<std::string, std::uint16_t> parsed() const {
    std::size_t const slash = selection_.find('/');
    if (slash == std::string_view::npos) fail("expected FACILITY/LEVELS");
    std::string_view const named = trimmed(selection_.substr(0, slash));
    if (named.empty()) fail("a facility is missing; known: " + knownList());
    std::string_view const facility = knownFacility(named);
    if (facility.empty()) fail("unknown facility \"" + std::string(named) + "\"; known: " + knownList());
    std::uint16_t mask = 0;
    for (std::string_view item : split(selection_.substr(slash + 1), ',')) mask |= itemMask(item);
    return {std::string(facility), mask};
  }

 private:
  std::uint16_t itemMask(std::string_view item) const {
    if (item.empty()) fail("a level is missing");
    std::size_t const dash = item.find('-');
    // Without a dash, substr takes the whole item and its level serves as both ends. In "-3" the
    // part before the dash is empty, which level() turns into -1.
    int const first = level(item.substr(0, dash));
    int const last = dash == std::string_view::npos ? first : level(item.substr(dash + 1));
    if (first < 0 || last < 0) {
      // Not literal + std::string: GCC 12 warns falsely (-Wrestrict) on that in optimized builds.
      fail(std::string("\"").append(item) + "\" is not a level 0 to 9 or a range N-M");
    }
    if (last < first) fail("range " + std::string(item) + " runs backwards");
    // The bits up to last, less those below first: 2-4 gives 0x1F & ~0x3 = 0x1C, bits 2, 3 and 4.
    return static_cast<std::uint16_t>(((1U << (last + 1)) - 1) & ~((1U << first) - 1));
  }

  /// The level `text` names, or -1.
  static int level(std::string_view text) {
    text = trimmed(text);
    int value = -1;
    auto const [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so "3x" parses as 3 and only the
    // end check rejects it.
    bool const whole = err == std::errc() && end == text.data() + text.size();
    return whole && value >= 0 && value < TraceSelection::levels ? value : -1;
  }

  [[noreturn]] void fail(std::string const& why) const {
    throw InputError("bad trace selection \"" + std::string(selection_) + "\": " + why);
  }

  std::string_view selection_;
};

}  // namespace

TraceSelection TraceSelection::parsed(std::vector<std::string> const& texts) {
  TraceSelection result;
  for (std::string const& text : texts) result.doAdd(text);
  return result;
}

void TraceSelection::doAdd(std::string_view text) {
  // Selections are merged into a copy, which replaces masks_ only after the last one has parsed; a
  // throw midway discards the copy.
  auto added = masks_;
  bool any = false;
  for (std::string_view selection : split(text, ';')) {
    if (selection.empty()) continue;
    auto const [facility, mask] = SelectionParser(selection).parsed();
    // A facility not selected before starts from 0, not defaultMask: Cdp/8 alone gives 0x100 and
    // leaves levels 0 and 1 off.
    added[facility] |= mask;
    any = true;
  }
  if (!any) throw InputError("empty trace selection; expected FACILITY/LEVELS, e.g. Cdp/0-8");
  masks_ = std::move(added);
}

std::uint16_t TraceSelection::mask(std::string_view facility) const {
  // The lookup is case-sensitive, unlike the parsing: keys have the known spelling, so "cdp" gets
  // defaultMask even after Cdp/8.
  auto const found = masks_.find(facility);
  return found == masks_.end() ? defaultMask : found->second;
}

}  // namespace host
