/*
 * Decides in two steps which links are used. taken() applies the patterns or the default set, then
 * refusal() can still veto a link whatever the patterns say. chosen() and leftOut() combine the
 * same two answers, so a taken link is either chosen or has a reason for being left out.
 */
#include "host/kernel/InterfaceChooser.h"

#include <fnmatch.h>
#include <linux/if_arp.h>

#include <algorithm>

#include "host/json/InputError.h"
#include "host/kernel/InterfaceName.h"

namespace host {

namespace {

bool matchesAny(std::vector<std::string> const& patterns, std::string const& name) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](std::string const& p) { return fnmatch(p.c_str(), name.c_str(), 0) == 0; });
}

}  // namespace

InterfaceChooser::InterfaceChooser(std::string const& patterns) {
  std::size_t start = 0;
  // An empty string skips the loop and leaves the default set. The <= lets a trailing comma be
  // noticed: for "eth0," start reaches 5, the size, and the empty pattern there is refused.
  while (!patterns.empty() && start <= patterns.size()) {
    std::size_t const end = std::min(patterns.find(',', start), patterns.size());
    std::string p = patterns.substr(start, end - start);
    bool const negative = p.starts_with('!');
    if (negative) p.erase(0, 1);
    if (p.empty()) throw InputError("--interfaces: empty pattern in \"" + patterns + "\"");
    (negative ? exclude_ : include_).push_back(std::move(p));
    start = end + 1;
  }
}

bool InterfaceChooser::isDefault(KernelLink const& link) {
  // A LAG master is asked about first because a link with a kind fails the second test.
  return link.isLag() || (link.kind.empty() && link.hasDevice);
}

bool InterfaceChooser::taken(KernelLink const& link) const {
  if (link.type != ARPHRD_ETHER) return false;
  bool const in = include_.empty() ? isDefault(link) : matchesAny(include_, link.name);
  // Exclusion wins wherever it stands in the list: "!eth0,eth*" and "eth*,!eth0" take the same
  // links.
  return in && !matchesAny(exclude_, link.name);
}

bool InterfaceChooser::chosen(KernelLink const& link) const { return taken(link) && !refusal(link); }

char const* InterfaceChooser::leftOut(KernelLink const& link) const { return taken(link) ? refusal(link) : nullptr; }

char const* InterfaceChooser::refusal(KernelLink const& link) {
  if (link.kind == "bridge" || link.kind == "openvswitch" || link.kind == "hsr") {
    return "it floods each frame to other ports, so the switch behind each would list it beside that port";
  }
  if (!announceableName(link.name)) return "its name holds a control byte";
  return nullptr;
}

std::vector<std::string> InterfaceChooser::idlePatterns(std::map<int, KernelLink> const& links) const {
  std::vector<std::string> idle;
  for (std::string const& p : include_) {
    bool const used = std::any_of(links.begin(), links.end(), [&](auto const& entry) {
      // Tests chosen() as well as the match, so a pattern that matches only excluded or refused
      // links counts as idle.
      return chosen(entry.second) && fnmatch(p.c_str(), entry.second.name.c_str(), 0) == 0;
    });
    if (!used) idle.push_back(p);
  }
  return idle;
}

}  // namespace host
