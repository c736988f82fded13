// The live kernel's netlink source: a dump, and a dump that finds no descriptor left.
#include "host/kernel/KernelNetlink.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <string>
#include <system_error>

TEST(KernelNetlink, aDumpWithNoDescriptorLeftFailsWithEmfileAndTheNextOneWorks) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "not under the sanitizers, whose runtime needs descriptors of its own";
#endif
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
  std::exception_ptr failure;
  try {
    source.doDump();
  } catch (...) {
    failure = std::current_exception();
  }
  setrlimit(RLIMIT_NOFILE, &saved);  // before anything that may need a descriptor
  ASSERT_TRUE(failure);
  int code = 0;
  std::string what;
  try {
    std::rethrow_exception(failure);
  } catch (std::system_error const& e) {
    code = e.code().value();
    what = e.what();
  }
  EXPECT_EQ(code, EMFILE);
  EXPECT_EQ(what.rfind("netlink socket", 0), 0U) << what;
  EXPECT_FALSE(source.doDump().empty());
}
