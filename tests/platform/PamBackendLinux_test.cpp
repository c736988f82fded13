// Raw-socket packet access on a veth pair inside a network namespace of the test's own.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "orba/ActivityManagerConfig.h"
#include "orba/EventLoop.h"
#include "orba/Trace.h"
#include "platform/PamWatchCount.h"
#include "strand/FdCloser.h"
#include "strand/PamBackendLinux.h"

namespace {

using Bytes = std::vector<U8>;
using Strand::IntfId;
using Strand::PamSettings;

constexpr U16 etherA = 0x88B5;  // the two IEEE local experimental EtherTypes
constexpr U16 etherB = 0x88B6;

// True when the shell command exits with status zero; a failure to start the shell also counts as
// false.
bool sh(std::string const& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

/// A frame to the CDP multicast address with `etherType` and `len` bytes in all; `tag` marks it.
Bytes frame(U16 etherType, U8 tag, std::size_t len = 64) {
  // `len` must be at least 14, since the addresses and the EtherType are written without a length
  // check.
  Bytes b(len, 0);
  U8 const head[] = {0x01, 0x00, 0x0C, 0xCC, 0xCC, 0xCC, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  std::copy(std::begin(head), std::end(head), b.begin());
  b[12] = static_cast<U8>(etherType >> 8);
  b[13] = static_cast<U8>(etherType);
  // The payload counts up from the tag and wraps at 256, so frames with different tags differ in
  // each payload byte. A 14-byte frame has no payload and carries no tag.
  for (std::size_t i = 14; i < len; ++i) b[i] = static_cast<U8>(tag + i);
  return b;
}

Orba::Ptr<Strand::Pkt> pktOf(Bytes const& b) {
  Orba::Ptr<Strand::Pkt> p = Strand::globalPktManager()->newPkt();
  // The null check comes first because the packet manager can refuse a packet.
  EXPECT_TRUE(p && p->dataIs(b.data(), b.size()));
  return p;
}

/// The test's own packet socket on `dev`, unfiltered: injects frames and sees what the device sees.
int rawSocket(char const* dev) {
  int const fd = socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
  sockaddr_ll sll{};
  sll.sll_family = AF_PACKET;
  sll.sll_protocol = htons(ETH_P_ALL);
  // The name is looked up in the calling thread's network namespace, so this has to run after the
  // fixture has entered its own.
  sll.sll_ifindex = static_cast<int>(if_nametoindex(dev));
  // Index 0 means the name was not found. Binding with it would listen on all interfaces instead
  // of one, so it is treated as a failure.
  if (fd < 0 || sll.sll_ifindex == 0 || bind(fd, reinterpret_cast<sockaddr*>(&sll), sizeof sll) != 0) {
    ADD_FAILURE() << "packet socket on " << dev << ": " << std::strerror(errno);
  }
  return fd;
}

/// Waits up to `ms` for `want` on `fd`, throwing other frames away.
bool seen(int fd, Bytes const& want, int ms = 1000) {
  // The deadline is fixed once, so a stream of unwanted frames does not extend the waiting time.
  auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // recv cuts a longer frame to this size, and a cut frame could not equal the wanted one.
  U8 buf[4096];
  for (;;) {
    ssize_t const n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0 && Bytes(buf, buf + n) == want) return true;
    // The clock is consulted only when nothing could be read, so frames already queued are looked
    // through even after the deadline.
    if (n >= 0) continue;
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
}

// Collects the backend's replies. The references in `pams` keep the packet accesses alive, so the
// raw pointers used by the tests stay valid until this list is cleared or replaced.
struct Answer : Strand::PamBackend::Listener {
  void pamOpened(Orba::Ptr<Strand::EthDevPam> const& p) override { pams.push_back(p); }
  void pamOpenFailed(IntfId, Orba::String8 const& reason) override { failures.push_back(reason); }
  std::vector<Orba::Ptr<Strand::EthDevPam>> pams;
  std::vector<std::string> failures;
};

// Becomes the process's trace sink for its own lifetime and keeps the lines of the Pam facility.
// The destructor sets the sink to null and does not restore an earlier one, so two of these must
// not overlap.
struct PamTraces : Orba::TraceSink {
  PamTraces() { Orba::traceSinkIs(this); }
  ~PamTraces() override { Orba::traceSinkIs(nullptr); }
  void record(Orba::TraceRecord const& r) override {
    if (r.facility == "Pam") lines.emplace_back(r.message);
  }
  std::vector<std::string> lines;
};

// The count includes the entries . and .. and the descriptor opendir itself uses, so it is three
// above the real number. Comparisons between two calls are exact, because the surplus cancels out.
std::size_t openFds() {
  std::size_t n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// Gives access to what the general interface lacks, such as the descriptor and the interface
// index; null if the object is of another kind.
Strand::PamBackendLinux::LinuxEthDevPam* linuxPam(Orba::Ptr<Strand::EthDevPam> const& p) {
  return dynamic_cast<Strand::PamBackendLinux::LinuxEthDevPam*>(p.ptr());
}

/// A filter longer than the kernel takes: its refusal is traced.
PamSettings refusedFilter() {
  // Each instruction is a valid return, so the length, one above BPF_MAXINSNS, is what the kernel
  // objects to.
  return {std::vector<Strand::SockFilter>(BPF_MAXINSNS + 1, Strand::SockFilter{BPF_RET | BPF_K, 0, 0, 0}), true};
}

TEST(PamBackendLinux, OpeningWithoutAUsableDeviceFailsWithTheReason) {
  // Only names are looked up here, in whatever namespace the test runs: no root needed.
  struct Case {
    std::string device;
    std::string inReason;
  };
  std::vector<Case> const cases = {
      {"cdpnosuchdev0", "no such device: cdpnosuchdev0"},
      {"", "no kernel device"},
      {"cdpnamelongerthanifnamsiz", "too long: cdpnamelongerthanifnamsiz"},
  };
  // A null event loop is enough here, because these failures are reported from within doOpen and
  // need no later turn.
  Strand::PamBackendLinux backend(nullptr);
  for (auto const& c : cases) {
    // A new listener per case lets the check demand exactly one failure and no packet access.
    Answer a;
    backend.doOpen(&a, IntfId("Ethernet1"), c.device, {});
    EXPECT_TRUE(a.pams.empty()) << c.device;
    ASSERT_EQ(a.failures.size(), 1u) << c.device;
    EXPECT_NE(a.failures[0].find(c.inReason), std::string::npos) << a.failures[0];
  }
}

/// A namespace with the veth pair pa - pb, entered by this thread for the test; an event loop
/// on the real clock.
class LinuxPamTest : public ::testing::Test {
 protected:
  // Builds the surroundings in dependency order: namespace, veth pair, clock, loop, backend. A
  // skip or failed assertion can stop it at several points, and TearDown runs regardless, so each
  // step leaves the fields in a state that TearDown can recognise.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: needs root to make a network namespace";
    // The process id keeps test processes running side by side from using the same namespace name.
    ns_ = "cdpt-" + std::to_string(getpid());
    if (!sh("ip netns add " + ns_)) {
      // An empty name tells TearDown that there is no namespace to delete.
      ns_.clear();
      GTEST_SKIP() << "skipped: `ip netns add` failed, no network namespaces here";
    }
    // The way back has to be opened before setns, as /proc/self/ns/net refers to the current
    // namespace.
    home_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    int const target = open(("/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(target, 0);
    // setns moves the calling thread alone. Sockets this thread makes from here on belong to the
    // new namespace and keep belonging to it.
    ASSERT_EQ(setns(target, CLONE_NEWNET), 0) << std::strerror(errno);
    close(target);
    std::string const in = "ip netns exec " + ns_ + " ";
    // No IPv6 on the pair: nothing but the test's frames crosses it.
    sh(in + "sysctl -w net.ipv6.conf.default.disable_ipv6=1");
    // The pair is created after the sysctl because the `default` settings apply to interfaces made
    // later. The MTU of 9000 lets through frames longer than a standard Ethernet frame, which the
    // oversize case needs.
    ASSERT_TRUE(sh("ip -n " + ns_ + " link add pa mtu 9000 type veth peer name pb mtu 9000"));
    ASSERT_TRUE(sh("ip -n " + ns_ + " link set pa up && ip -n " + ns_ + " link set pb up"));
    // The kernel drops frames on a link until it has activated it, which shows as state UP.
    ASSERT_TRUE(linkActive("pa") && linkActive("pb")) << "veth pair never came up";
    // The real clock is chosen because the kernel delivers frames in real time; the loop and the
    // backend are created after it.
    config_ = Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::real);
    loop_.emplace();
    backend_.emplace(&*loop_);
  }
  // Undoes SetUp in reverse: packet accesses first, then the backend, then the loop whose address
  // the backend was given. The test's own sockets are closed and the thread returns home before
  // the namespace is deleted, since open sockets or a thread inside would keep it alive.
  void TearDown() override {
    answer_ = Answer{};
    backend_.reset();
    loop_.reset();
    for (int fd : fds_) close(fd);
    // Still -1 when SetUp stopped before entering the namespace, in which case there is nothing to
    // return to.
    if (home_ >= 0) {
      EXPECT_EQ(setns(home_, CLONE_NEWNET), 0);
      close(home_);
    }
    if (!ns_.empty()) sh("ip netns del " + ns_);
    if (config_) Orba::Entity::singletonDel(Orba::ActivityManagerConfig::fwkTypeStatic().name());
  }

  // The descriptor is recorded for TearDown, so a test that leaves early through an assertion does
  // not leak it.
  int sock(char const* dev) { return fds_.emplace_back(rawSocket(dev)); }

  // Asks up to 100 times with 50 ms between attempts, which makes about five seconds of waiting
  // before giving up.
  bool linkActive(char const* dev) {
    std::string const cmd = "ip -n " + ns_ + " -o link show " + dev + " | grep -q 'state UP'";
    for (int i = 0; i < 100; ++i) {
      if (sh(cmd)) return true;
      usleep(50 * 1000);
    }
    return false;
  }

  // Opens a packet access and returns a borrowed pointer; the owning reference is in answer_. The
  // result is null if this open delivered nothing, which the size comparison tells apart from
  // earlier opens.
  Strand::EthDevPam* openPam(PamSettings const& s, char const* dev = "pa") {
    std::size_t const before = answer_.pams.size();
    backend_->doOpen(&answer_, IntfId("Ethernet1"), dev, s);
    loop_->doTurnEnd();  // a receive socket is made at the end of the open's turn
    EXPECT_TRUE(answer_.failures.empty()) << (answer_.failures.empty() ? "" : answer_.failures.back());
    return answer_.pams.size() > before ? answer_.pams.back().ptr() : nullptr;
  }

  // The loop runs until an absolute time, so the duration is added to the clock's present value.
  // With the real clock the call takes that long.
  void runFor(double seconds) { loop_->run(config_->clock()->now() + seconds); }

  /// Sends `f` and ends the loop turn, where frames for the shared sockets go out; true when
  /// it was counted as sent.
  bool sendNow(Strand::EthDevPam* pam, Bytes const& f) {
    // The counter decides, not the result of txPkt: on a shared socket the frame is merely queued
    // at that point, and success is known after the turn has ended.
    U64 const before = pam->txCount();
    pam->txPkt(pktOf(f));
    loop_->doTurnEnd();
    return pam->txCount() == before + 1;
  }

  // Empties the receive queue, so a second call returns only what arrived in between.
  static std::vector<Bytes> taken(Strand::EthDevPam* pam) {
    std::vector<Bytes> out;
    while (auto p = pam->rxPkt()) out.emplace_back(p->data(), p->data() + p->len());
    return out;
  }

  std::string ns_;
  int home_ = -1;
  std::vector<int> fds_;
  Orba::Ptr<Orba::ActivityManagerConfig> config_;
  // Optional, so that these are built after the namespace has been entered and a test can replace
  // the backend under a changed descriptor limit.
  std::optional<Orba::EventLoop> loop_;
  std::optional<Strand::PamBackendLinux> backend_;
  Answer answer_;
};

TEST_F(LinuxPamTest, SentFrameArrivesOnThePeerByteForByte) {
  int const peer = sock("pb");
  Strand::EthDevPam* pam = openPam({});
  ASSERT_NE(pam, nullptr);
  // A bare header, the usual minimum without the frame check sequence, and a full standard frame.
  for (std::size_t len : {14u, 60u, 1514u}) {
    Bytes const f = frame(etherA, static_cast<U8>(len), len);
    // No turn end is needed here: this packet access has a socket of its own and sends at once,
    // unlike those on a shared socket.
    EXPECT_TRUE(pam->txPkt(pktOf(f)));
    EXPECT_TRUE(seen(peer, f)) << len << " bytes";
  }
  EXPECT_EQ(pam->txCount(), 3u);
  EXPECT_EQ(pam->txErrors(), 0u);
}

TEST_F(LinuxPamTest, ReceiveFollowsTheFilterAtOpenAndAfterChanges) {
  std::vector<Strand::SockFilter> const acceptNothing = {{0x0006, 0, 0, 0}};
  // Loads the 16-bit EtherType at offset 12. If it equals etherA, execution continues with the
  // return of 0xFFFF, the number of bytes to keep; otherwise it skips one instruction and returns
  // 0, which drops the frame.
  std::vector<Strand::SockFilter> const onlyA = {
      {BPF_LD | BPF_H | BPF_ABS, 0, 0, 12},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, etherA},
      {BPF_RET | BPF_K, 0, 0, 0xFFFF},
      {BPF_RET | BPF_K, 0, 0, 0},
  };
  PamSettings const none;
  PamSettings const nothing{acceptNothing, true};
  PamSettings const selectA{onlyA, true};
  Bytes const a = frame(etherA, 1), b = frame(etherB, 2);
  struct Case {
    char const* what;
    PamSettings atOpen;
    std::vector<Bytes> beforeChange;  // queued in the socket, not yet read
    // Empty means that settingsIs is not called at all, which differs from setting the same filter
    // again.
    std::optional<PamSettings> change;
    std::vector<Bytes> afterChange;
    std::vector<Bytes> expected;
  };
  std::vector<Case> const cases = {
      {"no filter", none, {}, {}, {a, b}, {a, b}},
      {"accept nothing from the open on", nothing, {}, {}, {a, b}, {}},
      {"a program that selects one EtherType", selectA, {}, {}, {a, b}, {a}},
      {"accept nothing set later: frames queued before it go too", none, {a}, nothing, {b}, {}},
      {"narrowed later: queued frames pass the new program or go", none, {a, b}, selectA, {b, a}, {a}},
      {"filter removed later", nothing, {a}, none, {b}, {b}},
      {"the same filter again keeps the queue", selectA, {a}, selectA, {}, {a}},
  };
  int const injector = sock("pb");
  int const witness = sock("pa");
  auto inject = [&](Bytes const& f) {
    ASSERT_EQ(send(injector, f.data(), f.size(), 0), static_cast<ssize_t>(f.size()));
    ASSERT_TRUE(seen(witness, f)) << "the frame did not reach pa";  // so the pam had its chance
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Strand::EthDevPam* pam = openPam(c.atOpen);
    ASSERT_NE(pam, nullptr);
    for (auto const& f : c.beforeChange) inject(f);
    // The loop has not run since the first frames were injected, so they are still in the socket's
    // queue when the settings change.
    if (c.change) pam->settingsIs(*c.change);
    for (auto const& f : c.afterChange) inject(f);
    // Received frames are read from the socket by the event loop, so it must run before the result
    // is taken.
    runFor(0.05);
    EXPECT_EQ(taken(pam), c.expected);
    // Closed before the next case, so that one packet access at a time is receiving on pa.
    pam->doClose();
  }
}

TEST_F(LinuxPamTest, OutgoingFramesOfOthersAreSeenUnlessIgnored) {
  // Linux hands packet sockets the outgoing frames of other sockets on the same device, and these
  // are what the setting filters out.
  int const other = sock("pa");  // another sender on the pam's own device
  int const peer = sock("pb");
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "ignored" : "seen");
    PamSettings s;
    s.ignoreOutgoing = ignore;
    Strand::EthDevPam* pam = openPam(s);
    ASSERT_NE(pam, nullptr);
    // The two rounds use different tags, so a frame left over from the first cannot be taken for
    // that of the second.
    Bytes const f = frame(etherA, ignore ? 7 : 8);
    ASSERT_EQ(send(other, f.data(), f.size(), 0), static_cast<ssize_t>(f.size()));
    // Arrival at the peer proves that the frame really left pa, without which an empty result in
    // the ignoring round would mean nothing.
    ASSERT_TRUE(seen(peer, f));
    runFor(0.05);
    EXPECT_EQ(taken(pam).size(), ignore ? 0u : 1u);
    pam->doClose();
  }
}

TEST_F(LinuxPamTest, PrioritySettingReachesTheLiveSocket) {
  PamSettings s;
  s.sockPrio = 3;
  Strand::EthDevPam* pam = openPam(s);
  ASSERT_NE(pam, nullptr);
  auto prio = [&] {
    int v = -1;
    socklen_t len = sizeof v;
    // Asks the kernel instead of the settings object, so a value that was stored but not applied
    // would show. The second check uses the same open packet access after a change.
    EXPECT_EQ(getsockopt(linuxPam(pam)->fd(), SOL_SOCKET, SO_PRIORITY, &v, &len), 0);
    return v;
  };
  EXPECT_EQ(prio(), 3);
  s.sockPrio = 6;
  pam->settingsIs(s);
  EXPECT_EQ(prio(), 6);
}

TEST_F(LinuxPamTest, FramesWithoutARoomAreDroppedAndTheNextStillArrives) {
  int const injector = sock("pb");
  int const witness = sock("pa");
  Bytes const next = frame(etherB, 9);
  struct Case {
    char const* what;
    Bytes frame;
    bool refusePkt;
  };
  std::vector<Case> const cases = {
      {"the packet manager refuses", frame(etherA, 3), true},
      {"longer than a packet holds", frame(etherA, 4, Strand::Pkt::capacity + 100), false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Strand::EthDevPam* pam = openPam({});
    ASSERT_NE(pam, nullptr);
    for (Bytes const* f : {&c.frame, &next}) {
      ASSERT_EQ(send(injector, f->data(), f->size(), 0), static_cast<ssize_t>(f->size()));
      ASSERT_TRUE(seen(witness, *f));
    }
    // Set after both frames are waiting in the socket, so the refusal meets the first one when the
    // loop reads it, and the second gets its packet as usual.
    if (c.refusePkt) Strand::globalPktManager()->refuseNextIs(1);
    runFor(0.05);
    // Clears a refusal that was not used up, which would otherwise hit the next case or another
    // test through the shared manager.
    Strand::globalPktManager()->refuseNextIs(0);
    EXPECT_EQ(taken(pam), std::vector<Bytes>{next});
    // Both causes, no packet available and a frame too long, go into the same drop counter.
    EXPECT_EQ(linuxPam(pam)->rxDrops(), 1u);
    pam->doClose();
  }
}

TEST_F(LinuxPamTest, SendAfterTheDeviceIsDeletedFailsCountedAndTracedSparingly) {
  Strand::EthDevPam* pam = openPam({});
  ASSERT_NE(pam, nullptr);
  ASSERT_TRUE(pam->txPkt(pktOf(frame(etherA, 1))));
  // Deleting one end of a veth pair removes the other too, so pb is gone as well.
  ASSERT_TRUE(sh("ip -n " + ns_ + " link del pa"));
  PamTraces traces;
  runFor(0.05);  // the socket reports the loss through the loop
  constexpr int sends = 100;
  for (int i = 0; i < sends; ++i) EXPECT_FALSE(pam->txPkt(pktOf(frame(etherA, 2))));
  EXPECT_EQ(pam->txErrors(), static_cast<U64>(sends));
  EXPECT_EQ(pam->txCount(), 1u);
  std::size_t sendLines = 0;
  // Adds 1 for each matching line. The limits below allow between one and eight lines for 100
  // failures, while the error counter must record all of them.
  for (auto const& l : traces.lines) sendLines += l.find("pa: send failed") != std::string::npos;
  EXPECT_GE(sendLines, 1u);
  EXPECT_LE(sendLines, 8u) << "one line per failure would flood the trace";
  runFor(0.05);
  pam->doClose();
  EXPECT_FALSE(pam->txPkt(pktOf(frame(etherA, 3))));
}

TEST_F(LinuxPamTest, SendOnALinkSetDownSaysWhyAndWorksOnceItIsUpAgain) {
  Strand::EthDevPam* pam = openPam({});
  ASSERT_NE(pam, nullptr);
  PamTraces traces;
  ASSERT_TRUE(sh("ip -n " + ns_ + " link set pa down"));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(pam->txPkt(pktOf(frame(etherA, 1))));
  ASSERT_TRUE(sh("ip -n " + ns_ + " link set pa up") && linkActive("pa") && linkActive("pb"));
  // The socket may still hold the error of the link going down for one more send.
  int failures = 3;
  // Each failed attempt raises the count before the check, so 4 and 5 are tolerated and 6 ends the
  // test: at most two more failures after the three with the link down.
  while (!pam->txPkt(pktOf(frame(etherA, 2)))) {
    ASSERT_LT(++failures, 6) << "still failing with the link up";
    runFor(0.01);
  }
  ASSERT_FALSE(traces.lines.empty());
  EXPECT_EQ(traces.lines.front(), "pa: send failed: Network is down (1 so far)");
  // The number in the recovery line is the total of failed sends, including any made after the
  // link came back.
  EXPECT_EQ(traces.lines.back(), "pa: send works again after " + std::to_string(failures) + " failures");
}

// Closing a packet socket waits for an RCU grace period (some 14 ms); 1000 at once are left to
// scripts/measure-1000.sh.
TEST_F(LinuxPamTest, ManyAtOnceUnderALowSoftLimitAllReceiveAndCloseWithoutLeaks) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  constexpr std::size_t count = 200;
  // The 200 receive sockets and a margin for everything else must fit under the hard limit, which
  // the test does not raise.
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < count + 100) {
    GTEST_SKIP() << "skipped: hard open-file limit " << saved.rlim_max << " is below " << count + 100;
  }
  rlimit low = saved;
  // Well below the 200 sockets to come, so the test can pass only if constructing the backend
  // raises the soft limit to the hard one.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  backend_.emplace(&*loop_);  // raises the soft limit again
  rlimit now{};
  getrlimit(RLIMIT_NOFILE, &now);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);

  int const injector = sock("pb");
  Strand::FdCloser::instance().doFlush();  // the closer's own ring is open from here on
  std::size_t const fdsBefore = openFds();
  for (std::size_t i = 0; i < count; ++i) {
    // Stops at the first failure, so that a systematic fault is not repeated up to 200 times; the
    // size check below reports it.
    if (!openPam({})) break;
  }
  ASSERT_EQ(answer_.pams.size(), count);
  EXPECT_EQ(openFds(), fdsBefore + 1 + count) << "the shared send socket and one per receiving packet access";
  Bytes const f = frame(etherA, 5);
  ASSERT_EQ(send(injector, f.data(), f.size(), 0), static_cast<ssize_t>(f.size()));
  runFor(0.2);
  std::size_t got = 0;
  // One injected frame must reach each packet access exactly once, as the kernel gives every bound
  // packet socket its own copy.
  for (auto const& p : answer_.pams) got += p->readableCount() == 1;
  EXPECT_EQ(got, count);
  // Half are closed, the others only let go of.
  for (std::size_t i = 0; i < count; i += 2) answer_.pams[i]->doClose();
  answer_.pams.clear();
  // Descriptors are not closed on the spot, so the pending closes are flushed before counting. The
  // one that remains is the shared send socket, which belongs to the backend.
  Strand::FdCloser::instance().doFlush();
  EXPECT_EQ(openFds(), fdsBefore + 1);
  // The limit applies to the whole process and would otherwise carry over into later tests.
  setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(LinuxPamTest, AcceptNothingTakesNoSocketOfItsOwnAndSendsByIndexWithItsPriority) {
  int const peer = sock("pb");
  std::size_t const fdsBefore = openFds();
  PamSettings s{{{0x0006, 0, 0, 0}}, true};
  s.sockPrio = 5;
  std::vector<Strand::EthDevPam*> pams;
  for (int i = 0; i < 50; ++i) pams.push_back(openPam(s));
  // -1 means no receive socket. The substitute 0 makes the comparison fail for a null pointer
  // instead of dereferencing it.
  ASSERT_EQ(pams.back() ? linuxPam(pams.back())->fd() : 0, -1);
  EXPECT_LE(openFds(), fdsBefore + 2) << "at most the lookup socket and one per priority";
  int v = -1;
  socklen_t len = sizeof v;
  // sendFd() gives the shared socket this packet access sends through, and fd() could not be used
  // as it is -1 here.
  ASSERT_EQ(getsockopt(linuxPam(pams[0])->sendFd(), SOL_SOCKET, SO_PRIORITY, &v, &len), 0);
  EXPECT_EQ(v, 5);
  Bytes const f = frame(etherA, 4);
  EXPECT_TRUE(sendNow(pams[7], f));
  EXPECT_TRUE(seen(peer, f));
  // Now one of them wants to receive: it gets its own socket at once, after its frame queued
  // before has left, which it therefore does not see.
  int const injector = sock("pb");
  ASSERT_TRUE(pams[3]->txPkt(pktOf(frame(etherA, 6))));
  pams[3]->settingsIs({});
  ASSERT_GE(linuxPam(pams[3])->fd(), 0);
  // Already counted although no turn has ended, so the change of settings itself sent the waiting
  // frame before the receive socket was made.
  EXPECT_EQ(pams[3]->txCount(), 1u);
  Bytes const g = frame(etherB, 5);
  ASSERT_EQ(send(injector, g.data(), g.size(), 0), static_cast<ssize_t>(g.size()));
  runFor(0.05);
  EXPECT_EQ(taken(pams[3]), std::vector<Bytes>{g});
  // Its neighbour still accepts nothing: getting a receive socket is a matter for the one packet
  // access whose settings changed.
  EXPECT_EQ(taken(pams[4]), std::vector<Bytes>{});
}

TEST_F(LinuxPamTest, SharedSocketFramesGoOutAtTheTurnEndInOrderAndAreCountedThen) {
  int const peer = sock("pb");
  PamSettings const nothing{{{0x0006, 0, 0, 0}}, true};
  PamSettings high = nothing;
  high.sockPrio = 3;
  Strand::EthDevPam* a = openPam(nothing);
  Strand::EthDevPam* b = openPam(high);
  ASSERT_TRUE(a && b);
  // 16 MiB, so that the burst of 2500 frames fits into the peer's queue. SO_RCVBUFFORCE may go
  // beyond the system-wide maximum, which needs the privileges this fixture already requires.
  int const room = 16 << 20;
  ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room), 0);
  // More than one system call takes, with the priority changing on the way.
  constexpr int count = 2500;
  std::vector<Bytes> want;
  for (int i = 0; i < count; ++i) {
    // Every third frame, starting with the first, goes out with the other priority, so the order
    // must hold across two kinds of settings.
    Strand::EthDevPam* pam = i % 3 == 0 ? b : a;
    Bytes f = frame(etherA, static_cast<U8>(i), 60);
    // The tag repeats after 256 frames. The high byte of the number makes each frame unique: 0 and
    // 256 differ only in this byte.
    f[20] = static_cast<U8>(i >> 8);
    ASSERT_TRUE(pam->txPkt(pktOf(f)));
    want.push_back(std::move(f));
  }
  EXPECT_EQ(backend_->sendsQueued(), std::size_t{count});
  EXPECT_EQ(a->txCount() + b->txCount(), 0u) << "counted once handed over";
  U8 buf[4096];
  EXPECT_LT(recv(peer, buf, sizeof buf, MSG_DONTWAIT), 0) << "nothing on the wire before the turn ends";
  loop_->doTurnEnd();
  EXPECT_EQ(backend_->sendsQueued(), 0u);
  // Frames 0, 3, 6 up to 2499 went through b, and (2500 + 2) / 3 rounds up to these 834.
  EXPECT_EQ(b->txCount(), static_cast<U64>((count + 2) / 3));
  EXPECT_EQ(a->txCount() + b->txCount(), static_cast<U64>(count));
  EXPECT_EQ(a->counters().bytesSent() + b->counters().bytesSent(), 60u * count);
  std::vector<Bytes> got;
  while (got.size() < want.size() && seen(peer, want[got.size()], 2000)) got.push_back(want[got.size()]);
  // This also proves the order, because seen() throws away frames that do not match: one that
  // arrived too early would be gone when its turn came, and the count would fall short.
  EXPECT_EQ(got.size(), want.size()) << "every frame, in the order sent";
  // A frame queued for a device that goes before the turn ends fails, counted with its errno;
  // the others of the turn still go out.
  ASSERT_TRUE(sh("ip -n " + ns_ + " link add pc type veth peer name pd && ip -n " + ns_ + " link set pc up"));
  Strand::EthDevPam* gone = openPam(nothing, "pc");
  ASSERT_NE(gone, nullptr);
  Bytes const late = frame(etherA, 7);
  // The doomed frame is queued ahead of the good one, so the failure happens before the rest of
  // the queue has been sent.
  ASSERT_TRUE(gone->txPkt(pktOf(frame(etherB, 8))));
  ASSERT_TRUE(a->txPkt(pktOf(late)));
  ASSERT_TRUE(sh("ip -n " + ns_ + " link del pc"));
  loop_->doTurnEnd();
  EXPECT_EQ(gone->txCount(), 0u);
  ASSERT_EQ(gone->txErrors(), 1u);
  // Either errno is accepted for a vanished device, but the failure must be recorded under exactly
  // one of them.
  EXPECT_EQ(gone->counters().sendFailures(ENXIO) + gone->counters().sendFailures(ENODEV), 1u);
  EXPECT_TRUE(seen(peer, late));
}

TEST_F(LinuxPamTest, DeviceDeletedAndMadeAgainUnderItsNameIsUsedAgain) {
  PamSettings const nothing{{{0x0006, 0, 0, 0}}, true};
  // The two differ in how they send: the first accepts nothing and uses a shared socket, the
  // second has its own receive socket. Each must find the new device by itself.
  Strand::EthDevPam* sender = openPam(nothing);
  Strand::EthDevPam* receiver = openPam({});
  ASSERT_TRUE(sender && receiver);
  // Counts the renewals reported for the sender alone; the receiver's are not included.
  Orba::Ptr<PlatformTest::PamWatchCount> const renewals(new PlatformTest::PamWatchCount(Orba::Ptr<Strand::EthDevPam>(sender)));
  ASSERT_GE(linuxPam(receiver)->fd(), 0);
  std::string const ip = "ip -n " + ns_ + " ";
  ASSERT_TRUE(sh(ip + "link del pa"));
  runFor(0.05);
  // No device of that name exists at this point, so looking it up again cannot help and the frame
  // is lost and counted.
  EXPECT_FALSE(sendNow(sender, frame(etherA, 1)));
  EXPECT_EQ(sender->txErrors(), 1u);
  ASSERT_TRUE(sh(ip + "link add pa mtu 9000 type veth peer name pb mtu 9000"));
  ASSERT_TRUE(sh(ip + "link set pa up && " + ip + "link set pb up"));
  ASSERT_TRUE(linkActive("pa") && linkActive("pb"));
  // A new socket is needed, since one bound to the former pb would not follow the name to the new
  // device.
  int const peer = sock("pb");
  PamTraces traces;
  // Two frames of one turn for the old index: the first finds the device again, the second
  // follows it.
  Bytes const first = frame(etherA, 9);
  Bytes const second = frame(etherA, 2);
  ASSERT_TRUE(sender->txPkt(pktOf(first)));
  ASSERT_TRUE(sender->txPkt(pktOf(second)));
  loop_->doTurnEnd();
  EXPECT_EQ(sender->txCount(), 2u) << "on the new device";
  EXPECT_EQ(renewals->renewals, 1) << "told once, by the frame that found it";
  EXPECT_TRUE(seen(peer, first));
  EXPECT_TRUE(seen(peer, second));
  Bytes const f = frame(etherA, 3);
  EXPECT_TRUE(sendNow(receiver, f)) << "on the new device";
  EXPECT_TRUE(seen(peer, f));
  EXPECT_EQ(linuxPam(sender)->ifindex(), static_cast<int>(if_nametoindex("pa")));
  Bytes const in = frame(etherB, 4);
  ASSERT_EQ(send(peer, in.data(), in.size(), 0), static_cast<ssize_t>(in.size()));
  runFor(0.05);
  EXPECT_EQ(taken(receiver), std::vector<Bytes>{in}) << "the receive socket follows the new device";
  std::size_t backLines = 0;
  for (auto const& l : traces.lines) backLines += l.find("pa is back as a new device") != std::string::npos;
  // One line for the sender and one for the receiver, even though the sender had two frames
  // waiting for the old index.
  EXPECT_EQ(backLines, 2u);
  EXPECT_EQ(renewals->renewals, 1);
  // Detaches the watcher before the objects it connects are torn down.
  renewals->notifierIs(nullptr);
}

TEST_F(LinuxPamTest, OpensShortOfDescriptorsSayWhyAndSucceedOnceSomeAreFree) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  PamSettings const nothing{{{0x0006, 0, 0, 0}}, true};
  PamTraces traces;
  {
    // The sanitizers' type checks need a pipe on first sight of a type: let them see the
    // shared socket, a trace being formatted and the sink while descriptors are left.
    Answer warm;
    // Uses a listener of its own instead of openPam, so that answer_ is still empty when the
    // shortage begins.
    backend_->doOpen(&warm, IntfId("Ethernet1"), "pa", {});
    loop_->doTurnEnd();
    ASSERT_EQ(warm.pams.size(), 1u);
    warm.pams[0]->settingsIs(refusedFilter());
    ASSERT_EQ(traces.lines.size(), 1u) << "the warm-up must reach the sink";
    traces.lines.clear();
    warm.pams[0]->doClose();
    Strand::FdCloser::instance().doFlush();  // a close finishing later would free a descriptor
  }
  backend_.emplace(&*loop_);  // no shared socket yet: the first open needs a descriptor
  // The observing socket is opened now, as there will be no descriptor for it once the limit is
  // low.
  int const peer = sock("pb");
  rlimit low = saved;
  // openFds() is three above the real number, so with gapless numbering this leaves 11 free
  // descriptors. The loop below takes them all, and closing them later gives the backend these few
  // to work with.
  low.rlim_cur = openFds() + 8;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> hog;
  for (int fd; (fd = dup(0)) >= 0;) hog.push_back(fd);
  constexpr int count = 200;
  for (int i = 0; i < count; ++i) {
    // The 200 interfaces share one kernel device and accept nothing, so they can later be served
    // with a handful of sockets.
    backend_->doOpen(&answer_, IntfId(("Ethernet" + std::to_string(i + 1)).c_str()), "pa", nothing);
  }
  EXPECT_TRUE(answer_.failures.empty()) << "a shortage is no failure of the device";
  EXPECT_TRUE(answer_.pams.empty());
  EXPECT_EQ(backend_->retriesPending(), std::size_t{count});
  ASSERT_EQ(traces.lines.size(), 1u) << "said once";
  EXPECT_NE(traces.lines[0].find("Too many open files"), std::string::npos) << traces.lines[0];
  EXPECT_EQ(traces.lines[0].find("no such device"), std::string::npos) << traces.lines[0];
  // A cancelled open must disappear from the retry queue and bring no answer, which is why 199
  // packet accesses are expected below.
  backend_->doCancel(&answer_, IntfId("Ethernet200"));
  for (int fd : hog) close(fd);
  runFor(Strand::PamBackendLinux::retryInterval + 0.2);
  // Restored only after the retries have run, so they had to succeed under the low limit.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(backend_->retriesPending(), 0u);
  ASSERT_EQ(answer_.pams.size(), std::size_t{count - 1}) << "all but the cancelled one, under a limit far below "
                                                           << count;
  EXPECT_TRUE(answer_.failures.empty());
  Bytes const f = frame(etherA, 6);
  EXPECT_TRUE(sendNow(answer_.pams.back().ptr(), f));
  EXPECT_TRUE(seen(peer, f));
}

TEST_F(LinuxPamTest, AReceiveSocketShortOfDescriptorsIsMadeOnceSomeAreFree) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int const injector = sock("pb");
  PamTraces traces;
  Strand::EthDevPam* warm = openPam({});  // see the shortage test above
  ASSERT_NE(warm, nullptr);
  warm->settingsIs(refusedFilter());
  ASSERT_EQ(traces.lines.size(), 1u) << "the warm-up must reach the sink";
  traces.lines.clear();
  warm->doClose();
  Strand::FdCloser::instance().doFlush();  // a close finishing later would free a descriptor
  // Opened before the shortage with settings that need no receive socket, so that the one
  // descriptor missing later is the receive socket's.
  Strand::EthDevPam* pam = openPam({{{0x0006, 0, 0, 0}}, true});
  ASSERT_NE(pam, nullptr);
  rlimit low = saved;
  low.rlim_cur = openFds() + 8;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> hog;
  for (int fd; (fd = dup(0)) >= 0;) hog.push_back(fd);
  pam->settingsIs({});  // now it wants to receive
  // The settings are accepted although the socket could not be made; the packet access stays
  // without one until the retry.
  EXPECT_EQ(linuxPam(pam)->fd(), -1);
  for (int fd : hog) close(fd);
  ASSERT_EQ(traces.lines.size(), 1u);
  EXPECT_NE(traces.lines[0].find("Too many open files"), std::string::npos) << traces.lines[0];
  runFor(Strand::PamBackendLinux::retryInterval + 0.2);
  setrlimit(RLIMIT_NOFILE, &saved);
  // Checked without another call to settingsIs, so the backend must have remembered the wish to
  // receive and acted on it from the loop.
  ASSERT_GE(linuxPam(pam)->fd(), 0) << "made by the retry";
  Bytes const f = frame(etherA, 8);
  ASSERT_EQ(send(injector, f.data(), f.size(), 0), static_cast<ssize_t>(f.size()));
  runFor(0.05);
  EXPECT_EQ(taken(pam), std::vector<Bytes>{f});
  EXPECT_EQ(traces.lines.size(), 1u) << "said once";
}

}  // namespace
