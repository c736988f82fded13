// Which of the given patterns choose nothing yet: what the start-up warning names.
#include <gtest/gtest.h>
#include <linux/if_arp.h>

#include <map>
#include <string>
#include <vector>

#include "host/kernel/InterfaceChooser.h"

namespace {

using Patterns = std::vector<std::string>;

TEST(InterfaceChooser, idlePatternsAreThoseThatChooseNoLinkYet) {
  std::map<int, host::KernelLink> const links = {
      {1, {.index = 1, .name = "lo", .type = ARPHRD_LOOPBACK}},
      {2, {.index = 2, .name = "eth0", .type = ARPHRD_ETHER, .hasDevice = true}},
      {3, {.index = 3, .name = "v0", .type = ARPHRD_ETHER, .kind = "veth"}},
  };
  struct Case {
    char const* patterns;
    Patterns idle;
  };
  Case const cases[] = {
      {"", {}},                              // the default choice has no patterns to name
      {"eth*,v*", {}},
      {"eth*,wl*", {"wl*"}},
      {"l*", {"l*"}},                        // lo matches, but is never chosen
      {"v*,!v0", {"v*"}},                    // what it matches is excluded
      {"zz1,eth0,zz2", {"zz1", "zz2"}},      // in the order given
  };
  for (Case const& c : cases) EXPECT_EQ(host::InterfaceChooser(c.patterns).idlePatterns(links), c.idle) << c.patterns;
  EXPECT_EQ(host::InterfaceChooser("eth*").idlePatterns({}), Patterns{"eth*"});
}

}  // namespace
