// Who may serve and who may ask on the control socket, end to end as other users (root only):
// an answer from another user's socket is not believed, a socket one may not open says who
// may, the /tmp fallback is only a directory of the user's own, and --user outside systemd
// serves where root's `cdpd status` asks.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CdpdProcess.h"

namespace {

namespace fs = std::filesystem;

char const state[] = R"({"bridging/config": {"bridgeMacAddr": "00:1c:73:00:00:01"},
  "sys/net/status": {"hostname": "leaf1", "domainName": ""},
  "interface/status/eth/phy/all": {"intfStatus": {
    "Ethernet1": {"addr": "00:1c:73:00:00:11", "linkStatus": "up", "forwardingModel": "bridged"}}},
  "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true}}})";

/// Becomes `uid` (and the group of that number) in the child, without the runtime directories.
std::function<void()> asUser(uid_t uid, bool keepRuntimeDirectory = true) {
  return [uid, keepRuntimeDirectory] {
    if (!keepRuntimeDirectory) unsetenv("RUNTIME_DIRECTORY");
    unsetenv("XDG_RUNTIME_DIR");
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(125);
  };
}

class ControlAccess : public testing::Test {
 protected:
  ControlAccess()
      : dir(fs::path(testing::TempDir()) / ("ca-" + std::to_string(getpid()) + "-" +
                                            std::to_string(testing::UnitTest::GetInstance()->current_test_info()->line()))),
        victim(static_cast<uid_t>(41000 + getpid() % 8000)),
        other(victim + 1) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms(0755));
    std::ofstream(dir / "state.json") << state;
    fs::permissions(dir / "state.json", fs::perms(0644));
  }
  ~ControlAccess() override { fs::remove_all(dir); }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: runs cdpd as other users, which takes root";
  }
  /// A directory owned by `uid` with `mode`.
  std::string ownedDir(fs::path const& at, uid_t uid, unsigned mode) const {
    fs::create_directories(at);
    EXPECT_EQ(chown(at.c_str(), uid, uid), 0);
    EXPECT_EQ(chmod(at.c_str(), mode), 0);
    return at.string();
  }
  /// Output files another user may write: CdpdProcess opens them after switching.
  std::string const& writable(std::string const& name) const {
    for (char const* ext : {".out", ".err"}) {
      std::ofstream(dir / (name + ext));
      fs::permissions(dir / (name + ext), fs::perms(0666));
    }
    return name;
  }
  static bool socketAt(std::string const& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }
  /// cdpd as `uid`, serving at `ctl`, sending into a pcap file of its own.
  std::unique_ptr<CdpdProcess> serve(uid_t uid, std::string const& ctl, std::string const& name) const {
    std::string const out = ownedDir(dir / ("out-" + name), uid, 0755);
    auto p = std::make_unique<CdpdProcess>(std::vector<std::string>{"--state", (dir / "state.json").string(), "--pcap",
                                                                    out + "/out.pcap", "--control", ctl},
                                           dir, writable(name), std::vector<std::string>{}, asUser(uid));
    EXPECT_TRUE(waitFor([&] { return socketAt(ctl); }, 10)) << p->err();
    return p;
  }

  fs::path const dir;
  uid_t const victim;
  uid_t const other;
};

TEST_F(ControlAccess, anAnswerCountsFromRootItselfOrTheOwnerOfADirectoryOnlyRootCouldPlace) {
  // A directory in a place everyone may write to, as /tmp, made first by another user.
  std::string const shared = ownedDir(dir / "shared", 0, 01777);
  std::string const spoof = ownedDir(fs::path(shared) / "cdpd-victim", other, 0755) + "/control";
  // The account a root-made directory was given to, as /run/cdpd to cdpd's user.
  std::string const placed = ownedDir(dir / "placed", other, 0755) + "/control";
  auto const spoofer = serve(other, spoof, "spoofer");
  auto const given = serve(other, placed, "given");
  ASSERT_EQ(chmod(spoof.c_str(), 0666), 0);  // anyone may connect
  ASSERT_EQ(chmod(placed.c_str(), 0666), 0);

  CdpdProcess fooled({"status", "--json", "--control", spoof}, dir, writable("fooled"), {}, asUser(victim));
  EXPECT_EQ(fooled.wait(), 1);
  EXPECT_EQ(fooled.err(), "cdpd status: " + spoof + " is served by uid " + std::to_string(other) +
                              ", neither root, this user nor the owner of its directory: not asking it\n");
  EXPECT_EQ(fooled.out(), "");
  CdpdProcess itself({"status", "--json", "--control", spoof}, dir, writable("itself"), {}, asUser(other));
  EXPECT_EQ(itself.wait(), 0) << itself.err();
  CdpdProcess member({"status", "--json", "--control", placed}, dir, writable("member"), {}, asUser(victim));
  EXPECT_EQ(member.wait(), 0) << member.err();
  CdpdProcess root({"status", "--json", "--control", spoof}, dir, "root");
  EXPECT_EQ(root.wait(), 1) << "root trusts no other user's socket either";
}

TEST_F(ControlAccess, aSocketOneMayNotOpenSaysWhoMayAsk) {
  std::string const ctl = (dir / "ctl").string();
  CdpdProcess cdpd({"--state", (dir / "state.json").string(), "--pcap", (dir / "out.pcap").string(), "--control", ctl},
                   dir);
  ASSERT_TRUE(waitFor([&] { return socketAt(ctl); }, 10)) << cdpd.err();
  struct stat st {};
  ASSERT_EQ(lstat(ctl.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, getgrnam("cdpd") ? 0660U : 0600U);
  CdpdProcess status({"status", "--control", ctl}, dir, writable("status"), {}, asUser(victim));
  EXPECT_EQ(status.wait(), 1);
  EXPECT_EQ(status.err(), "cdpd status: permission denied: members of group cdpd may ask\n");
}

TEST_F(ControlAccess, theTmpFallbackIsOnlyADirectoryOfTheUsersOwnWithMode0700) {
  fs::path const fallback = "/tmp/cdpd-" + std::to_string(victim);
  fs::remove_all(fallback);
  struct Case {
    char const* name;
    uid_t owner;
    unsigned mode;
  };
  for (Case const c : {Case{"another user's", other, 0700U}, Case{"open to others", victim, 0755U}}) {
    SCOPED_TRACE(c.name);
    ownedDir(fallback, c.owner, c.mode);
    std::string const out = ownedDir(dir / "out", victim, 0755);
    CdpdProcess cdpd({"--state", (dir / "state.json").string(), "--pcap", out + "/out.pcap"}, dir, writable("refused"), {},
                     asUser(victim, false));
    ASSERT_TRUE(waitFor([&] { return fs::exists(out + "/out.pcap"); }, 10)) << cdpd.err();
    cdpd.signal(SIGTERM);
    EXPECT_EQ(cdpd.wait(), 0);
    EXPECT_EQ(cdpd.err(), "cdpd: " + fallback.string() + " is not a directory of this user's own with mode 0700; "
                          "not using it for the control socket (running without a control socket)\n");
    EXPECT_FALSE(fs::exists(fallback / "control"));
    fs::remove_all(fallback);
    fs::remove_all(out);
  }
  // Made by cdpd: its own, asked by default, and gone with it.
  std::string const out = ownedDir(dir / "out", victim, 0755);
  CdpdProcess cdpd({"--state", (dir / "state.json").string(), "--pcap", out + "/out.pcap"}, dir, writable("made"), {},
                   asUser(victim, false));
  ASSERT_TRUE(waitFor([&] { return socketAt(fallback / "control"); }, 10)) << cdpd.err();
  struct stat st {};
  ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, victim);
  EXPECT_EQ(st.st_mode & 0777, 0700U);
  CdpdProcess status({"status", "--json"}, dir, writable("status"), {}, asUser(victim, false));
  EXPECT_EQ(status.wait(), 0) << status.err();
  cdpd.signal(SIGTERM);
  EXPECT_EQ(cdpd.wait(), 0) << cdpd.err();
  EXPECT_EQ(cdpd.err(), "");
  EXPECT_FALSE(fs::exists(fallback)) << "the directory it made goes with it";
}

TEST_F(ControlAccess, userOutsideSystemdServesWhereRootAsksByDefault) {
  // /run of a mount namespace of its own: the machine's /run/cdpd is left alone.
  std::string const out = ownedDir(dir / "out", 65534, 0755);
  std::string const script = R"(mount -t tmpfs -o mode=755 tmpfs /run || exit 99
unset RUNTIME_DIRECTORY XDG_RUNTIME_DIR
"$0" "$@" & pid=$!
i=0; while [ ! -S /run/cdpd/control ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
stat -c 'dir %u %a' /run/cdpd; stat -c 'socket %u' /run/cdpd/control
"$0" status --json > )" + out + R"(/status.json; echo "status $?"
kill -TERM $pid; wait $pid; echo "exit $?"
[ -e /run/cdpd/control ] && echo "socket left"
exit 0)";
  CdpdProcess run({"--user", "nobody", "--state", (dir / "state.json").string(), "--pcap", out + "/out.pcap"}, dir,
                  "user", {"/usr/bin/unshare", "-m", "/bin/sh", "-c", script});
  ASSERT_EQ(run.wait(), 0) << run.out() << run.err();
  EXPECT_EQ(run.out(), "dir 65534 755\nsocket 65534\nstatus 0\nexit 0\n") << run.err();
  std::ifstream in(out + "/status.json");
  std::string const answer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(answer.find("\"hostName\": \"leaf1\""), std::string::npos) << answer;
}

}  // namespace
