// The live kernel's netlink source: a dump, and a dump that finds no descriptor left.
#include "host/kernel/KernelNetlink.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <system_error>

TEST(KernelNetlink, aDumpWithNoDescriptorLeftFailsWithEmfileAndTheNextOneWorks) {
  host::KernelNetlink source;
  EXPECT_FALSE(source.doDump().empty()) << "every namespace has its loopback";
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int const lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  // Every descriptor below the limit is taken: the dump's own socket cannot be opened.
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  int code = 0;
  std::string what;
  try {
    source.doDump();
  } catch (std::system_error const& e) {
    code = e.code().value();
    what = e.what();
  }
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(code, EMFILE);
  EXPECT_EQ(what.rfind("netlink socket", 0), 0U) << what;
  EXPECT_FALSE(source.doDump().empty());
}
