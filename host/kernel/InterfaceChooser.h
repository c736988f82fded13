#pragma once
// Which kernel links cdpd announces on.
#include <string>
#include <vector>

#include "host/kernel/KernelModel.h"

namespace host {

/// By default every hardware Ethernet port (ARPHRD_ETHER, a /sys/class/net/NAME/device, no
/// link kind) and every bond or team master. PATTERNS, comma-separated shell globs on kernel
/// names, choose instead; a pattern with a leading "!" excludes, and patterns that only
/// exclude take from the default set. Only Ethernet links are ever chosen, and never one that
/// floods a frame to other ports (a bridge, an Open vSwitch device, an HSR/PRP device: the
/// switch behind each port would list it beside the port itself) nor one whose name cannot be
/// announced (InterfaceName.h); leftOut() says why for those the patterns take.
class InterfaceChooser {
 public:
  InterfaceChooser() = default;
  /// Throws InputError for an empty pattern.
  explicit InterfaceChooser(std::string const& patterns);

  bool chosen(KernelLink const& link) const;
  static bool isDefault(KernelLink const& link);
  /// Why `link`, which the patterns or the default take, is not chosen; null when it is chosen
  /// or not taken at all.
  char const* leftOut(KernelLink const& link) const;
  /// Why `link` is never chosen, or null.
  static char const* refusal(KernelLink const& link);
  /// The including patterns by which none of `links` is chosen, in the order given.
  std::vector<std::string> idlePatterns(std::map<int, KernelLink> const& links) const;

 private:
  bool taken(KernelLink const& link) const;

  std::vector<std::string> include_;
  std::vector<std::string> exclude_;
};

}  // namespace host
