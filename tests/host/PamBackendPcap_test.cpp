/*
 * Drives the pcap packet backend through its packet access objects and checks the resulting file
 * with libpcap, and with tshark where it is installed. A test opens an interface, sends packets
 * that are held in memory, and then has them written by an explicit flush, a turn of the event
 * loop or the end of the backend. Counts of sent, lost and failed frames are checked beside the
 * file, since they must agree with what it really holds. Time comes from a virtual clock, and a
 * replaceable write function plays disks that fill up and recover.
 */
#include "strand/PamBackendPcap.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "PcapFrames.h"
#include "TempFile.h"
#include "orba/ActivityManagerConfig.h"
#include "orba/EventLoop.h"
#include "orba/Trace.h"

using Strand::IntfId;
using Strand::PamBackendPcap;

namespace {

// Bytes count up from `first` and wrap after 255, so frames of equal length with different `first`
// values differ and a mixed-up order shows.
std::vector<std::uint8_t> frameOf(std::size_t len, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(len);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

/// Keeps what the backend answers.
struct Opener : Strand::PamBackend::Listener {
  // Holds a reference to each access object, newest last, which lets one outlive its backend.
  std::vector<Orba::Ptr<Strand::EthDevPam>> opened;
  void pamOpened(Orba::Ptr<Strand::EthDevPam> const& pam) override { opened.push_back(pam); }
  void pamOpenFailed(IntfId, Orba::String8 const&) override { ADD_FAILURE() << "open failed"; }
};

struct Traces : Orba::TraceSink {
  std::vector<std::string> lines;
  void record(Orba::TraceRecord const& r) override {
    // Puts the level before the text, so one string comparison checks both, as in "0 /dev/full:
    // cannot write: ...".
    lines.push_back(std::to_string(r.level) + " " + std::string(r.message));
  }
};

/// A virtual clock for the stamps, and a backend on a fresh file.
class PamBackendPcapTest : public testing::Test {
 protected:
  // Virtual time stands still until a test or the loop moves it, which makes exact stamps
  // predictable.
  PamBackendPcapTest()
      : clock(Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::virtualTime)->clock()) {}
  ~PamBackendPcapTest() override {
    // Takes away the singleton set up by the constructor, so its clock does not carry over into
    // the next test.
    Orba::Entity::singletonDel(Orba::ActivityManagerConfig::fwkTypeStatic().name());
  }

  // Counts on the backend to answer within doOpen: the result is read from the listener right
  // after the call, and is null if nothing has been opened yet.
  Orba::Ptr<Strand::EthDevPam> open(PamBackendPcap& backend, char const* name, char const* device = "") {
    backend.doOpen(&opener, IntfId(name), device, {});
    return opener.opened.empty() ? nullptr : opener.opened.back();
  }
  // True means that the packet took the bytes and the access object accepted it, not that the
  // frame is in the file; that is known after a flush.
  static bool send(Strand::EthDevPam& pam, std::vector<std::uint8_t> const& bytes) {
    Orba::Ptr<Strand::Pkt> pkt = Strand::globalPktManager()->newPkt();
    return pkt->dataIs(bytes.data(), bytes.size()) && pam.txPkt(pkt);
  }

  Orba::Ptr<Orba::Clock> clock;
  TempFile file{"frames.pcap"};
  Opener opener;
};

TEST_F(PamBackendPcapTest, sentFramesReadBackWithLoopTimesAndBytes) {
  struct Case {
    double seconds;
    long wantSeconds;
    long wantMicros;
    std::size_t len;
  };
  // Stamps round to the nearest microsecond: 2.0000004 s is 0.4 µs past the second and gives 0,
  // while 3.9999996 s gives 999999.6 µs, which must carry into second 4 and not be stored as
  // 1000000.
  Case const cases[] = {
      {0.0, 0, 0, 60},
      {1.5, 1, 500000, 14},
      {2.0000004, 2, 0, 100},
      {3.9999996, 4, 0, 1},  // rounds up into the next second
      {60.000001, 60, 1, Strand::Pkt::capacity},
  };
  {
    PamBackendPcap backend(file.path());
    auto const pam = open(backend, "Ethernet1");
    ASSERT_TRUE(pam);
    std::uint8_t first = 0;
    for (Case const& c : cases) {
      // The clock moves between sends but the flush comes after the last, when it shows 60.000001;
      // the differing times read back prove that stamps are taken at sending.
      clock->nowIs(c.seconds);
      EXPECT_TRUE(send(*pam, frameOf(c.len, first++)));
    }
    EXPECT_EQ(pam->txCount(), 0U) << "counted once in the file";
    backend.doFlush();
    EXPECT_EQ(backend.frames(), std::size(cases));
    EXPECT_EQ(pam->txCount(), std::size(cases));
  }
  int linkType = -1;
  auto const frames = readPcap(file.path(), &linkType);
  EXPECT_EQ(linkType, DLT_EN10MB);
  ASSERT_EQ(frames.size(), std::size(cases));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Case const& c = cases[i];
    EXPECT_EQ(frames[i].seconds, c.wantSeconds) << c.seconds;
    EXPECT_EQ(frames[i].micros, c.wantMicros) << c.seconds;
    EXPECT_EQ(frames[i].length, c.len);
    // The sender raised `first` by one per frame from 0, so frame i starts with byte i.
    EXPECT_EQ(frames[i].data, frameOf(c.len, static_cast<std::uint8_t>(i)));
  }
}

TEST_F(PamBackendPcapTest, framesAreInTheFileAtEveryLoopTurnEndAndWhenTheBackendGoes) {
  Orba::EventLoop loop;
  std::size_t written = 0;
  {
    PamBackendPcap backend(file.path());  // flushed by the process's loop
    auto const pam = open(backend, "Ethernet1");
    for (std::size_t turn = 1; turn <= 3; ++turn) {
      for (int i = 0; i < 2; ++i) ASSERT_TRUE(send(*pam, frameOf(64, 0)));
      written += 2;
      // Proves that frames are held back: were each written at once, the file would already have
      // them all. The file must have a valid header by now, as readPcap fails without one.
      EXPECT_LT(readPcap(file.path()).size(), written) << "one write per frame";
      // Runs one virtual second, enough for the loop to end a turn and flush.
      loop.run(clock->now() + 1);
      EXPECT_EQ(readPcap(file.path()).size(), written) << "turn " << turn;
    }
    // No loop turn follows this frame, so the backend's destructor has to write it.
    ASSERT_TRUE(send(*pam, frameOf(64, 1)));
    ++written;
  }
  EXPECT_EQ(readPcap(file.path()).size(), written) << "the last frames are not lost at exit";
}

TEST_F(PamBackendPcapTest, aFrameBeyondTheSnapLengthIsCutButKeepsItsLength) {
  std::size_t const len = PamBackendPcap::snapLength + 100;
  // The temporary backend is destroyed at the end of this statement, which puts the frame into the
  // file before it is read; the frame's bytes live as long.
  PamBackendPcap(file.path()).doWrite(IntfId("Ethernet1"), 0, frameOf(len, 7).data(), len);
  auto const frames = readPcap(file.path());
  ASSERT_EQ(frames.size(), 1U);
  // The braces make a copy for EXPECT_EQ to bind its reference to, so the constant itself needs no
  // definition outside its class.
  EXPECT_EQ(frames[0].capturedLength, std::size_t{PamBackendPcap::snapLength});
  EXPECT_EQ(frames[0].length, len);
}

TEST_F(PamBackendPcapTest, everyInterfaceOpensWithOrWithoutADevice) {
  PamBackendPcap backend(file.path());
  EXPECT_TRUE(backend.needsNoDevice());
  auto const a = open(backend, "Ethernet1");
  auto const b = open(backend, "Ethernet2", "veth0");
  ASSERT_EQ(opener.opened.size(), 2U);
  EXPECT_EQ(a->intfId(), IntfId("Ethernet1"));
  EXPECT_EQ(b->deviceName(), "veth0");
  std::vector<IntfId> seen;
  backend.observerIs([&](IntfId id, double, U8 const*, std::size_t) { seen.push_back(id); });
  // Sent in the reverse order of opening, so the observer's list shows that frames follow the
  // order of sending.
  send(*b, frameOf(60, 0));
  send(*a, frameOf(60, 0));
  backend.doFlush();
  EXPECT_EQ(seen, (std::vector<IntfId>{IntfId("Ethernet2"), IntfId("Ethernet1")}));
}

TEST_F(PamBackendPcapTest, closedOrOrphanedAccessWritesNothing) {
  // Declared outside the block so that it is still held when the backend is destroyed.
  Orba::Ptr<Strand::EthDevPam> orphan;
  {
    PamBackendPcap backend(file.path());
    auto const closed = open(backend, "Ethernet1");
    orphan = open(backend, "Ethernet2");
    closed->doClose();
    EXPECT_FALSE(send(*closed, frameOf(60, 0)));
    EXPECT_EQ(backend.frames(), 0U);
  }
  EXPECT_FALSE(send(*orphan, frameOf(60, 0))) << "the backend has gone";
  EXPECT_EQ(orphan->txErrors(), 1U);
  // Reading without a failure also shows that a backend which wrote no frame leaves a valid pcap
  // header.
  EXPECT_TRUE(readPcap(file.path()).empty());
}

TEST_F(PamBackendPcapTest, failuresNameTheFileAndTheReason) {
  std::string const missingDir = testing::TempDir() + "/no-such-dir/out.pcap";
  try {
    PamBackendPcap backend(missingDir);
    ADD_FAILURE() << "opened " << missingDir;
  } catch (std::runtime_error const& e) {
    EXPECT_EQ(std::string(e.what()), missingDir + ": cannot write: No such file or directory");
  }
  Traces traces;
  Orba::traceSinkIs(&traces);
  // Linux lets /dev/full be opened and fails each write with ENOSPC, so the error appears at the
  // flush and not in the constructor.
  PamBackendPcap full("/dev/full");
  auto const pam = open(full, "Ethernet1");
  EXPECT_TRUE(send(*pam, frameOf(60, 0))) << "taken, to be written at the flush";
  full.doFlush();
  EXPECT_TRUE(send(*pam, frameOf(60, 0)));
  full.doFlush();
  // The sink is a local object, so it is taken out before it goes; `full`, destroyed first, then
  // has nothing to report to.
  Orba::traceSinkIs(nullptr);
  EXPECT_EQ(traces.lines, std::vector<std::string>{"0 /dev/full: cannot write: No space left on device"})
      << "a run of failures is reported once";
  EXPECT_EQ(pam->txErrors(), 2U);
  EXPECT_EQ(pam->txCount(), 0U);
  EXPECT_EQ(full.lost(), 2U);
}

/// A disk with `room` bytes left, and then the error `err`; what fits is written for real.
struct Disk {
  std::size_t room = 0;
  int err = ENOSPC;
  // Behaves like write(2): with 50 bytes of room and 116 asked for it writes 50 and returns 50,
  // and the next call returns -1 with errno set. Cutting the file back does not restore `room`, so
  // the disk stays full until a test raises it.
  ssize_t operator()(int fd, void const* data, std::size_t len) {
    if (room == 0) {
      errno = err;
      return -1;
    }
    ssize_t const n = write(fd, data, std::min(len, room));
    if (n > 0) room -= static_cast<std::size_t>(n);
    return n;
  }
};

constexpr std::size_t frameLen = 100;
// A pcap record is a 16-byte header and then the frame, 116 bytes here.
constexpr std::size_t recordLen = 16 + frameLen;
constexpr std::size_t fileHeaderLen = 24;

TEST_F(PamBackendPcapTest, aFullDiskLeavesWholeRecordsCountsWhatWasLostAndWritingGoesOnWhenRoomReturns) {
  struct Case {
    char const* name;
    std::size_t room;  // left when three frames are flushed
    int err;
    std::size_t kept;  // of the three
  };
  // With room for 174 bytes the first record takes 116 and the second gets 58, which must be cut
  // off again, so one is kept. With 126 bytes the second gets 10 before the I/O error, with the
  // same result.
  Case const cases[] = {
      {"no room", 0, ENOSPC, 0},
      {"room for part of a record", 50, ENOSPC, 0},
      {"room for one record exactly", recordLen, ENOSPC, 1},
      {"room for one and a half", recordLen + recordLen / 2, ENOSPC, 1},
      {"an I/O error within the second", recordLen + 10, EIO, 1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Traces traces;
    Orba::traceSinkIs(&traces);
    Disk disk{.room = c.room, .err = c.err};
    {
      // Every case reuses the same path, so a new backend must empty the file for the exact size
      // checks to hold.
      PamBackendPcap backend(file.path());
      // Captured by reference, so raising disk.room later reaches the backend's writer.
      backend.writerIs([&disk](int fd, void const* data, std::size_t len) { return disk(fd, data, len); });
      auto const pam = open(backend, "Ethernet1");
      for (std::uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(send(*pam, frameOf(frameLen, i)));
      backend.doFlush();
      EXPECT_EQ(readPcap(file.path()).size(), c.kept);
      // The case without room still expects the 24 header bytes, so the header has to be in the
      // file before this writer takes over.
      EXPECT_EQ(std::filesystem::file_size(file.path()), fileHeaderLen + c.kept * recordLen) << "no record in part";
      EXPECT_EQ(pam->txCount(), c.kept) << "only what is in the file is sent";
      EXPECT_EQ(pam->counters().sendFailures(c.err), 3 - c.kept);
      EXPECT_EQ(backend.lost(), 3 - c.kept);

      // A fourth frame meets the same full disk. It adds to the loss but must not bring a second
      // error message.
      ASSERT_TRUE(send(*pam, frameOf(frameLen, 3)));
      backend.doFlush();  // still full
      disk.room = std::size_t(1) << 20;
      ASSERT_TRUE(send(*pam, frameOf(frameLen, 4)));
      ASSERT_TRUE(send(*pam, frameOf(frameLen, 5)));
      backend.doFlush();
      EXPECT_EQ(pam->txCount(), c.kept + 2);
      EXPECT_EQ(backend.frames(), c.kept + 2);
      // With one record kept, frames 1, 2 and 3 are lost, which is 4 - 1; frames 4 and 5 are
      // written after room returns.
      EXPECT_EQ(backend.lost(), 4 - c.kept);
    }
    Orba::traceSinkIs(nullptr);
    auto const frames = readPcap(file.path());
    ASSERT_EQ(frames.size(), c.kept + 2);
    EXPECT_EQ(frames.back().data, frameOf(frameLen, 5));
    if (c.kept == 1) {
      EXPECT_EQ(frames.front().data, frameOf(frameLen, 0));
    }
    std::vector<std::string> const said = {
        "0 " + file.path() + ": cannot write: " + std::strerror(c.err),
        "1 " + file.path() + ": writing again after losing " + std::to_string(4 - c.kept) + " frames"};
    EXPECT_EQ(traces.lines, said) << "said once, and once more when room returns";
  }
}

TEST_F(PamBackendPcapTest, aRecordBegunOnAnOutputThatCannotBeCutIsFinishedFirstWhenRoomReturns) {
  std::string const fifo = file.path() + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reading end is opened first, without blocking, so that the backend finds a reader when it
  // opens the pipe for writing.
  int const reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // 74 bytes are less than one record of 116, so the first record is begun and left unfinished
  // whether or not the file header is drawn from this room.
  Disk disk{.room = fileHeaderLen + 50};
  Traces traces;
  Orba::traceSinkIs(&traces);
  {
    PamBackendPcap backend(fifo);
    backend.writerIs([&disk](int fd, void const* data, std::size_t len) { return disk(fd, data, len); });
    auto const pam = open(backend, "Ethernet1");
    ASSERT_TRUE(send(*pam, frameOf(frameLen, 0)));
    ASSERT_TRUE(send(*pam, frameOf(frameLen, 1)));
    backend.doFlush();
    EXPECT_EQ(pam->txCount(), 0U);
    // Bytes in a pipe cannot be taken back, so the begun frame stays pending and counts as neither
    // sent nor lost; the second is dropped.
    EXPECT_EQ(backend.lost(), 1U) << "the one not begun";
    disk.room = std::size_t(1) << 20;
    ASSERT_TRUE(send(*pam, frameOf(frameLen, 2)));
    backend.doFlush();
    EXPECT_EQ(pam->txCount(), 2U) << "the one begun, finished, and the new one";
  }
  Orba::traceSinkIs(nullptr);
  std::string bytes(1 << 16, '\0');
  // One read is enough: the backend has gone, and the pipe holds 24 + 2 * 116 = 256 bytes.
  ssize_t const n = read(reader, bytes.data(), bytes.size());
  close(reader);
  ASSERT_GT(n, 0);
  std::ofstream(file.path(), std::ios::binary).write(bytes.data(), n);
  std::filesystem::remove(fifo);
  auto const frames = readPcap(file.path());
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0].data, frameOf(frameLen, 0));
  EXPECT_EQ(frames[1].data, frameOf(frameLen, 2));
}

TEST_F(PamBackendPcapTest, tsharkReadsTheFile) {
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tshark is not on PATH; install Debian's tshark to run this check";
  }
  {
    PamBackendPcap backend(file.path());
    // Quarter seconds are exact in binary, so the expected text has no rounding in it.
    backend.doWrite(IntfId("Ethernet1"), 0.25, frameOf(60, 0).data(), 60);
    backend.doWrite(IntfId("Ethernet1"), 1.75, frameOf(1514, 0).data(), 1514);
  }
  EXPECT_EQ(commandOutput("tshark -r '" + file.path() +
                          "' -T fields -e frame.len -e frame.time_epoch 2>/dev/null"),
            "60\t0.250000000\n1514\t1.750000000\n");
}

}  // namespace
