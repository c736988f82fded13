// The log's three ways of writing standard error, each seen on a descriptor of the test's own.
#include "host/log/Log.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <regex>
#include <string>

#include "orba/Trace.h"

namespace {

using host::Log;

/// Puts `fd` in place of standard error while it lives.
class StderrSwap {
 public:
  // Saving comes first: the initialiser runs before the body, so saved_ refers to the original
  // standard error when dup2 replaces descriptor 2. Afterwards fd and descriptor 2 share one open
  // file and one offset.
  explicit StderrSwap(int fd) : saved_(dup(STDERR_FILENO)) { dup2(fd, STDERR_FILENO); }
  ~StderrSwap() {
    // Restoring closes descriptor 2's hold on the test's file; the saved duplicate must then be
    // closed too, or each swap would leak a descriptor.
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int const saved_;
};

std::string contentsOf(int fd) {
  std::string text;
  char buf[4096];
  // Writes through the duplicated descriptor moved the shared offset to the end, so without this
  // seek the first read would return nothing.
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

/// Writes what the test cares about through an installed log: a plain line, a warning, and trace
/// records of levels 0, 1 and 5.
void doWriteSome() {
  // The log must outlive the writes below, and it is destroyed on return, while the caller's
  // StderrSwap is still in place.
  Log const log;
  std::cerr << "cdpd: reloaded\n";
  Log::line(Log::Priority::warning) << "cdpd: step ignored\n";
  Orba::TraceFacility& f = Orba::traceFacility("LogTest");
  f.levelEnabledIs(5, true);
  f.emit(0, "File", 1, "fn", "broken");
  f.emit(1, "File", 1, "fn", "odd");
  f.emit(5, "File", 1, "fn", "chatty");
}

class LogTest : public testing::Test {
 protected:
  // The process id in the name keeps test processes running side by side off each other's file.
  LogTest() : path_(testing::TempDir() + "log-" + std::to_string(getpid())) {
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  }
  ~LogTest() override {
    close(fd_);
    unlink(path_.c_str());
    // The environment belongs to the whole process, so a value left set would reach the tests that
    // run next.
    unsetenv("JOURNAL_STREAM");
  }

  std::string const path_;
  int fd_ = -1;
};

TEST_F(LogTest, intoAFileLinesGoAsTheyAre) {
  {
    StderrSwap const swap(fd_);
    EXPECT_EQ(Log::modeOfStderr(), Log::Mode::plain);
    doWriteSome();
  }
  EXPECT_EQ(contentsOf(fd_),
            "cdpd: reloaded\ncdpd: step ignored\ncdpd: broken\ncdpd: odd\nLogTest/5 File:1 fn: chatty\n");
}

TEST_F(LogTest, underTheJournalEachLineCarriesItsPriority) {
  struct stat st{};
  ASSERT_EQ(fstat(fd_, &st), 0);
  // JOURNAL_STREAM holds device:inode of the journal's stream. Giving it the temporary file's own
  // numbers makes that file pass for the journal.
  setenv("JOURNAL_STREAM", (std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)).c_str(), 1);
  {
    StderrSwap const swap(fd_);
    EXPECT_EQ(Log::modeOfStderr(), Log::Mode::journal);
    doWriteSome();
  }
  // The prefixes are syslog priorities: a bare std::cerr line gets 6, a warning 4, and trace
  // levels 0, 1 and 5 get 3, 4 and 7.
  EXPECT_EQ(contentsOf(fd_),
            "<6>cdpd: reloaded\n<4>cdpd: step ignored\n<3>cdpd: broken\n<4>cdpd: odd\n"
            "<7>LogTest/5 File:1 fn: chatty\n");

  setenv("JOURNAL_STREAM", (std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1)).c_str(), 1);
  StderrSwap const swap(fd_);
  EXPECT_EQ(Log::modeOfStderr(), Log::Mode::plain) << "a stream inherited from elsewhere is not ours";
}

// Whoever writes a line, it reads as cdpd's, and no byte of a name can drive the terminal.
TEST_F(LogTest, everyLineIsCdpdsAndItsControlBytesAreShownNotActedOn) {
  {
    StderrSwap const swap(fd_);
    Log const log;
    // ESC and BEL each turn into one question mark, while the printable rest of the sequence
    // stays.
    Log::line(Log::Priority::info) << "cdpd: host name rz\x1b]0;owned\x07\x1b[2J\n";
    // C1 control U+009B is two bytes in UTF-8 but yields a single question mark; the two bytes of
    // U+00E9 pass through.
    std::cerr << "uxe1: tab\there, DEL\x7f, C1 \xc2\x9b, \xc3\xa9 stays\n";
    std::cerr << "state.json:1:33: \"hostname\" must be text\n";
    // The last line has no newline; the log has to end it before the trace record that follows.
    std::cerr << "cdpd status: as it is\nno end";
    Orba::traceFacility("LogTest").emit(0, "File", 7, "fn", "x == y", true);
  }
  EXPECT_EQ(contentsOf(fd_),
            "cdpd: host name rz?]0;owned??[2J\n"
            "cdpd: uxe1: tab?here, DEL?, C1 ?, \xc3\xa9 stays\n"
            "state.json:1:33: \"hostname\" must be text\n"
            "cdpd status: as it is\n"
            "cdpd: no end\n"
            "cdpd: check failed: x == y (LogTest File:7 fn)\n");
}

TEST_F(LogTest, onATerminalEachLineStartsWithATimeStamp) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  {
    StderrSwap const swap(slave);
    EXPECT_EQ(Log::modeOfStderr(), Log::Mode::terminal);
    doWriteSome();
  }
  // The swap has already given descriptor 2 back, so this closes the last slave descriptor. With
  // one still open, the read loop would block once the output was drained instead of ending.
  close(slave);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(master);
  // The optional \r is there because a terminal's line discipline usually turns \n into \r\n on
  // output.
  std::regex const stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (cdpd|LogTest)[^\n]*\r?\n)");
  std::size_t lines = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), stamped), end; it != end; ++it) ++lines;
  EXPECT_EQ(lines, 5U) << text;
}

}  // namespace
