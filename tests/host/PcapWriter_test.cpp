/*
 * Writes frames with PcapWriter and reads them back through libpcap, and through tshark where it
 * is installed, to check times, lengths and bytes. Unlike a buffering writer, this one must have
 * each frame in the file when write() returns, so a test may read while the writer is still open.
 * Failures are expected as InputError, from the constructor or from write(), and inputErrorOf
 * turns them into text to compare.
 */
#include "host/PcapWriter.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

#include "InputErrorOf.h"
#include "TempFile.h"

using host::PcapWriter;

namespace {

// `length` is the frame's size when sent and `capturedLength` the bytes kept in the file; `data`
// has the latter size, and the two differ when a frame was cut.
struct Frame {
  long seconds;
  long micros;
  std::size_t capturedLength;
  std::size_t length;
  std::vector<std::uint8_t> data;
};

/// Every frame of the pcap file at `path`, read with libpcap.
std::vector<Frame> readBack(std::string const& path, int* linkType = nullptr) {
  char error[PCAP_ERRBUF_SIZE];
  std::unique_ptr<pcap_t, void (*)(pcap_t*)> in(pcap_open_offline(path.c_str(), error), &pcap_close);
  if (!in) {
    ADD_FAILURE() << error;
    return {};
  }
  if (linkType != nullptr) *linkType = pcap_datalink(in.get());
  std::vector<Frame> frames;
  pcap_pkthdr* header = nullptr;
  u_char const* data = nullptr;
  // Any result but 1 ends the loop, be it the end of the file or a damaged record, so a file cut
  // short shows up as too few frames.
  while (pcap_next_ex(in.get(), &header, &data) == 1) {
    // libpcap may reuse its buffer at the next call, so the bytes are copied out here.
    frames.push_back({static_cast<long>(header->ts.tv_sec), static_cast<long>(header->ts.tv_usec),
                      header->caplen, header->len,
                      std::vector<std::uint8_t>(data, data + header->caplen)});
  }
  return frames;
}

// Values wrap after 255; a different `first` gives each frame its own content.
std::vector<std::uint8_t> frameOf(std::size_t len, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(len);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

TEST(PcapWriter, framesReadBackWithTheirTimesAndBytes) {
  TempFile file("frames.pcap");
  struct Case {
    double seconds;
    long wantSeconds;
    long wantMicros;
    std::size_t len;
  };
  // Covers rounding to the nearest microsecond: 2.0000004 s drops 0.4 µs, and 3.9999996 s must
  // carry into the next second, not give 1000000 µs.
  Case const cases[] = {
      {0.0, 0, 0, 60},
      {1.5, 1, 500000, 14},
      {2.0000004, 2, 0, 100},
      {3.9999996, 4, 0, 1},  // rounds up into the next second
      {60.000001, 60, 1, 1514},
  };
  {
    PcapWriter writer(file.path());
    std::uint8_t first = 0;
    // The vector from frameOf lives until the end of the statement, so its pointer is valid
    // throughout write().
    for (Case const& c : cases) writer.write(c.seconds, frameOf(c.len, first++).data(), c.len);
    EXPECT_EQ(writer.frames(), std::size(cases));
  }
  int linkType = -1;
  auto const frames = readBack(file.path(), &linkType);
  EXPECT_EQ(linkType, DLT_EN10MB);
  ASSERT_EQ(frames.size(), std::size(cases));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Case const& c = cases[i];
    EXPECT_EQ(frames[i].seconds, c.wantSeconds) << c.seconds;
    EXPECT_EQ(frames[i].micros, c.wantMicros) << c.seconds;
    EXPECT_EQ(frames[i].length, c.len);
    EXPECT_EQ(frames[i].data, frameOf(c.len, static_cast<std::uint8_t>(i)));
  }
}

TEST(PcapWriter, eachFrameIsInTheFileAsSoonAsItIsWritten) {
  TempFile file("live.pcap");
  PcapWriter writer(file.path());
  for (std::size_t n = 1; n <= 3; ++n) {
    writer.write(static_cast<double>(n), frameOf(64, 0).data(), 64);
    // The writer is neither closed nor flushed by the test, so the count can be right only if
    // write() itself reaches the file.
    EXPECT_EQ(readBack(file.path()).size(), n);
  }
}

TEST(PcapWriter, aFrameBeyondTheSnapLengthIsCutButKeepsItsLength) {
  TempFile file("long.pcap");
  std::size_t const len = PcapWriter::snapLength + 100;
  // A temporary writer closes the file at the end of the statement, before it is read.
  PcapWriter(file.path()).write(0, frameOf(len, 7).data(), len);
  auto const frames = readBack(file.path());
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].capturedLength, std::size_t{PcapWriter::snapLength});
  EXPECT_EQ(frames[0].length, len);
}

TEST(PcapWriter, failuresNameTheFileAndTheReason) {
  std::string const missingDir = testing::TempDir() + "/no-such-dir/out.pcap";
  EXPECT_EQ(inputErrorOf([&] { PcapWriter writer(missingDir); }),
            missingDir + ": cannot write: No such file or directory");
  // Opening /dev/full succeeds on Linux and writing fails, so the constructor must not throw here
  // and the error has to come from write().
  PcapWriter full("/dev/full");
  EXPECT_EQ(inputErrorOf([&] { full.write(0, frameOf(60, 0).data(), 60); }),
            "/dev/full: cannot write: No space left on device");
}

/// What `command` prints on standard output.
std::string output(std::string const& command) {
  // If the command cannot be started the pipe is null and the result is empty, which the
  // comparison then reports.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string text;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) text += buffer;
  return text;
}

TEST(PcapWriter, tsharkReadsTheFile) {
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tshark is not on PATH; install Debian's tshark to run this check";
  }
  TempFile file("tshark.pcap");
  {
    PcapWriter writer(file.path());
    writer.write(0.25, frameOf(60, 0).data(), 60);
    writer.write(1.75, frameOf(1514, 0).data(), 1514);
  }
  // Standard error is dropped so that tshark's warnings do not mix into the terminal; only its
  // fields are compared.
  EXPECT_EQ(output("tshark -r '" + file.path() + "' -T fields -e frame.len -e frame.time_epoch 2>/dev/null"),
            "60\t0.250000000\n1514\t1.750000000\n");
}

}  // namespace
