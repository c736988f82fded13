#pragma once
// Which kernel links cdpd announces on.
#include <string>
#include <vector>

#include "host/kernel/KernelModel.h"

namespace host {

/// By default every hardware Ethernet port (ARPHRD_ETHER, a /sys/class/net/NAME/device, no
/// link kind) and every bond or team master. PATTERNS, comma-separated shell globs on kernel
/// names, choose instead; a pattern with a leading "!" excludes, and patterns that only
/// exclude take from the default set. Only Ethernet links are ever chosen.
class InterfaceChooser {
 public:
  InterfaceChooser() = default;
  /// Throws InputError for an empty pattern.
  explicit InterfaceChooser(std::string const& patterns);

  bool chosen(KernelLink const& link) const;
  static bool isDefault(KernelLink const& link);
  /// The including patterns by which none of `links` is chosen, in the order given.
  std::vector<std::string> idlePatterns(std::map<int, KernelLink> const& links) const;

 private:
  std::vector<std::string> include_;
  std::vector<std::string> exclude_;
};

}  // namespace host
