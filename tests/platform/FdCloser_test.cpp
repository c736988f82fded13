// Closing descriptors off the event loop.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "strand/FdCloser.h"

namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(FdCloser, EveryDescriptorHandedOverIsClosedByTheFlush) {
  Strand::FdCloser closer;
  std::vector<int> fds;
  for (int i = 0; i < 600; ++i) {  // more than the ring holds at once
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    closer.doClose(sv[0]);
    closer.doClose(sv[1]);
    fds.insert(fds.end(), {sv[0], sv[1]});
  }
  closer.doFlush();
  EXPECT_EQ(closer.inFlight(), 0u);
  // Numbers may be reused by later descriptors: check before opening anything.
  std::size_t stillOpen = 0;
  for (int fd : fds) stillOpen += isOpen(fd);
  EXPECT_EQ(stillOpen, 0u);
}

TEST(FdCloser, PacketSocketsAreClosedByTheFlush) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: packet sockets need root";
  Strand::FdCloser closer;
  if (!closer.isAsync()) GTEST_SKIP() << "skipped: io_uring is not available here";
  std::vector<int> fds;
  for (int i = 0; i < 50; ++i) {
    int const fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
  }
  for (int fd : fds) closer.doClose(fd);
  closer.doFlush();
  for (int fd : fds) EXPECT_FALSE(isOpen(fd));
}

}  // namespace
