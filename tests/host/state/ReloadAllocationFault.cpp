// A reload that runs out of memory leaves the last good state, whole. The global operator new
// fails on demand here, so this is a program of its own: no other test runs under it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>

#include "TempFile.h"
#include "config/Config.h"
#include "config/StatePaths.h"
#include "host/FileMode.h"
#include "host/MemoryReserve.h"
#include "host/json/JsonPatch.h"
#include "interface/StatusDirs.h"
#include "orba/ActivityManagerConfig.h"

namespace {

// Memory runs out on a large block first: the text read, the tables of a state, and the list
// the JSON library takes to free a large tree, in a destructor that cannot fail.
constexpr std::size_t large = 1024;
// 0: every allocation is served; otherwise the one with this number fails: a large one, or
// with `everySize` one of any size, counted once `counting` is set.
std::size_t failAt = 0;
std::size_t allocations = 0;
bool everySize = false;
bool counting = false;

bool failsNow(std::size_t n) {
  if (failAt == 0 || (everySize ? !counting : n < large)) return false;
  return ++allocations == failAt;
}

void* allocate(std::size_t n) {
  if (failsNow(n)) {
    // As the real operator new does when memory is short: the new-handler may make room.
    std::new_handler const handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
  void* const p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using host::Json;

/// A state of `ports` ports from `first` on, CDP on each, Ethernet1 with `link`.
std::string stateOf(char const* mac, char const* name, char const* domain, int first, int ports, char const* link) {
  std::string phy;
  std::string names;
  for (int i = first; i < first + ports; ++i) {
    std::string const port = "\"Ethernet" + std::to_string(i) + "\"";
    std::string const status = i == 1 ? link : "up";
    phy += (phy.empty() ? "" : ", ") + port + R"(: {"linkStatus": ")" + status + R"(", "forwardingModel": 4})";
    names += (names.empty() ? "" : ", ") + port + ": true";
  }
  return R"({"bridging/config": {"bridgeMacAddr": ")" + std::string(mac) + R"("}, "sys/net/status": {"hostname": ")" + name + R"(", "domainName": ")" + domain +
         R"("}, "interface/status/eth/phy/all": {"intfStatus": {)" + phy +
         R"(}}, "ip/status": {"ipIntfStatus": {"Management1": "192.0.2.1"}}, "l2discovery/cdp/config": {"intfNames": {)" +
         names + "}}}";
}

// Something of every kind between them: values changed, entries added and removed; enough
// ports that freeing a map of them takes a large list. The bridge address changes first.
std::string const before = stateOf("00:00:00:00:00:01", "h1", "lab.example", 1, 100, "up");
std::string const after = stateOf("00:00:00:00:00:02", "h2", "example.net", 1, 70, "down");

/// What the agent would read of the entities.
std::string entitiesOf(host::StateDatabase const& db) {
  auto const em = db.entityManager();
  auto const net = Orba::dynamicCast<System::NetStatus>(em->getEntity(StatePaths::netStatus.mountPath()));
  auto const phy = Orba::dynamicCast<Interface::AllEthPhyIntfStatusDir>(em->getEntity(StatePaths::ethPhyIntfStatus.mountPath()));
  auto const cdp = Orba::dynamicCast<Cdp::CdpConfig>(em->getEntity(StatePaths::cdpConfig.mountPath()));
  auto const bridging = Orba::dynamicCast<Bridging::Config>(em->getEntity(StatePaths::bridgingConfig.mountPath()));
  std::string out = bridging->bridgeMacAddr().stringValue() + " " + net->hostname() + "." + net->domainName() + " phy";
  for (char const* name : {"Ethernet1", "Ethernet2", "Ethernet70", "Ethernet71", "Ethernet100"}) {
    auto const s = phy->intfStatus(Strand::IntfId(name));
    if (s) out += std::string(" ") + name + "=" + std::to_string(s->linkStatus());
    if (cdp->intfNamesHas(Strand::IntfId(name))) out += std::string(" cdp:") + name;
  }
  return out + " of " + std::to_string(phy->intfStatuss()) + " cdp " + std::to_string(cdp->intfNamess());
}

std::string const reloaded = "00:00:00:00:00:02 h2.example.net phy Ethernet1=1 cdp:Ethernet1 Ethernet2=2 cdp:Ethernet2 "
                             "Ethernet70=2 cdp:Ethernet70 of 70 cdp 70";

/// Starts counting allocations once the first change reaches the entities.
class ApplyWatch : public Bridging::Config::NotifieeConst {
 public:
  void onBridgeMacAddr() override { counting = true; }
};

/// A file-mode host over `before`, with the file then holding `after`, whose reloads fail as set.
struct Reload {
  explicit Reload(TempFile const& file) : options(optionsOf(file)) {
    mode.doPrepare();
    mode.doFill();
    std::ofstream(file.path()) << after;
    watch->notifierIs(Orba::dynamicCast<Bridging::Config>(db.entityManager()->getEntity(StatePaths::bridgingConfig.mountPath())));
    watch->hasNotificationActiveIs(true);
  }
  /// Reloads with allocation `n` failing as set; true when the reload went through.
  bool doReloadFailing(std::size_t n) {
    allocations = 0;
    counting = false;
    failAt = n;
    bool done = false;
    try {
      mode.doReload();
      done = true;
    } catch (std::bad_alloc const&) {
      host::MemoryReserve::doRenew();
    }
    failAt = 0;
    return done;
  }

  static host::Options optionsOf(TempFile const& file) {
    std::ofstream(file.path()) << before;
    host::Options options;
    options.statePath = file.path();
    return options;
  }

  Orba::Ptr<Orba::Clock> clock = Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::virtualTime)->clock();
  host::Options options;
  Orba::EventLoop loop;
  host::StateDatabase db;
  host::FileMode mode{{options, loop, clock, db, [] {}}};
  Orba::Ptr<ApplyWatch> const watch{new ApplyWatch};
};

// Large blocks fail one by one, wherever they are: reading, planning, applying, and freeing
// the trees a reload leaves, which must not need memory.
TEST(ReloadAllocationFault, aReloadThatRunsOutAnywhereLeavesTheLastGoodStateWhole) {
  host::MemoryReserve::doInstall(std::size_t{8} << 20);
  TempFile const file("state.json");
  everySize = false;
  std::size_t failed = 0;
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    Reload r(file);
    Json const held = r.db.state();
    std::string const seen = entitiesOf(r.db);
    if (r.doReloadFailing(n)) {
      EXPECT_EQ(entitiesOf(r.db), reloaded);
      EXPECT_GT(failed, 3U) << "large allocations were met on the way";
      std::cout << failed << " large allocations made the reload fail\n";
      break;
    }
    ++failed;
    EXPECT_TRUE(host::sameJson(r.db.state(), held));
    EXPECT_EQ(entitiesOf(r.db), seen);
  }
}

// Allocations of every size fail one by one from the first change applied to the end of the
// reload: while applying, each change made so far is taken back; past the apply, the commit
// takes the room kept back and the reload goes through. Either way state() and the entities
// agree, and a later reload goes through.
TEST(ReloadAllocationFault, aReloadThatFailsWhileApplyingTakesBackWhatItChanged) {
  host::MemoryReserve::doInstall(std::size_t{8} << 20);
  TempFile const file("state.json");
  Json const next = [&] {
    Reload r(file);
    EXPECT_TRUE(r.doReloadFailing(0));
    return r.db.state();
  }();
  everySize = true;
  std::size_t failed = 0;
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " from the first change");
    Reload r(file);
    Json const held = r.db.state();
    std::string const seen = entitiesOf(r.db);
    bool const done = r.doReloadFailing(n);
    if (!done && entitiesOf(r.db) == seen) {
      ++failed;
      ASSERT_TRUE(host::sameJson(r.db.state(), held));
      ASSERT_TRUE(r.doReloadFailing(0));
    }
    ASSERT_EQ(entitiesOf(r.db), reloaded);
    ASSERT_TRUE(host::sameJson(r.db.state(), next));
    if (done) break;
  }
  everySize = false;
  EXPECT_GT(failed, 10U) << "allocations were met while applying";
  std::cout << failed << " allocations made the apply fail\n";
}

}  // namespace
