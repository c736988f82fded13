#include "host/SignalWatch.h"

#include <gtest/gtest.h>

#include <cstdlib>

// A signal that arrives while cdpd unwinds (a SIGHUP during a start that fails) is taken with the
// watch, not left to end the process at its default when the mask is restored.
TEST(SignalWatchDeathTest, aSignalStillWaitingWhenTheWatchGoesEndsNothing) {
  EXPECT_EXIT(
      {
        {
          Orba::EventLoop loop;
          host::SignalWatch const watch(loop, {SIGHUP, SIGTERM}, [](int) {});
          raise(SIGHUP);
          raise(SIGTERM);
        }
        std::exit(7);
      },
      testing::ExitedWithCode(7), "");
}
