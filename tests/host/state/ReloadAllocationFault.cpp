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
#include "host/json/JsonPatch.h"
#include "interface/StatusDirs.h"
#include "orba/ActivityManagerConfig.h"

namespace {

// Memory runs out on a large block first: the text read, the tables of a state. Small ones stay
// served, as a destructor's may be (the JSON library's takes a small list to free a tree).
constexpr std::size_t large = 1024;
// 0: every allocation is served; otherwise the large one with this number fails.
std::size_t failAt = 0;
std::size_t allocations = 0;

void* allocate(std::size_t n) {
  if (failAt != 0 && n >= large && ++allocations == failAt) throw std::bad_alloc();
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

/// A state of `ports` ports from `first` on, CDP on each, Ethernet1 with `link`; large enough
/// for tables of some size, small enough that no object has the children to make a large list.
std::string stateOf(char const* name, char const* domain, int first, int ports, char const* link) {
  std::string phy;
  std::string names;
  for (int i = first; i < first + ports; ++i) {
    std::string const port = "\"Ethernet" + std::to_string(i) + "\"";
    std::string const status = i == 1 ? link : "up";
    phy += (phy.empty() ? "" : ", ") + port + R"(: {"linkStatus": ")" + status + R"(", "forwardingModel": 4})";
    names += (names.empty() ? "" : ", ") + port + ": true";
  }
  return R"({"sys/net/status": {"hostname": ")" + std::string(name) + R"(", "domainName": ")" + domain +
         R"("}, "interface/status/eth/phy/all": {"intfStatus": {)" + phy +
         R"(}}, "ip/status": {"ipIntfStatus": {"Management1": "192.0.2.1"}}, "l2discovery/cdp/config": {"intfNames": {)" +
         names + "}}}";
}

// Something of every kind between them: values changed, entries added and removed.
std::string const before = stateOf("h1", "lab.example", 1, 40, "up");
std::string const after = stateOf("h2", "example.net", 1, 20, "down");

/// What the agent would read of the entities.
std::string entitiesOf(host::StateDatabase const& db) {
  auto const em = db.entityManager();
  auto const net = Orba::dynamicCast<System::NetStatus>(em->getEntity(StatePaths::netStatus.mountPath()));
  auto const phy = Orba::dynamicCast<Interface::AllEthPhyIntfStatusDir>(em->getEntity(StatePaths::ethPhyIntfStatus.mountPath()));
  auto const cdp = Orba::dynamicCast<Cdp::CdpConfig>(em->getEntity(StatePaths::cdpConfig.mountPath()));
  std::string out = net->hostname() + "." + net->domainName() + " phy";
  for (char const* name : {"Ethernet1", "Ethernet2", "Ethernet30"}) {
    auto const s = phy->intfStatus(Strand::IntfId(name));
    if (s) out += std::string(" ") + name + "=" + std::to_string(s->linkStatus());
    if (cdp->intfNamesHas(Strand::IntfId(name))) out += std::string(" cdp:") + name;
  }
  return out + " of " + std::to_string(phy->intfStatuss());
}

TEST(ReloadAllocationFault, aReloadThatRunsOutAnywhereLeavesTheLastGoodStateWhole) {
  auto const clock = Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::virtualTime)->clock();
  TempFile const file("state.json");
  std::string reloaded;  // the entities of a reload that went through
  std::size_t failed = 0;
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    std::ofstream(file.path()) << before;
    host::Options options;
    options.statePath = file.path();
    Orba::EventLoop loop;
    host::StateDatabase db;
    host::FileMode mode({options, loop, clock, db, [] {}});
    mode.doPrepare();
    mode.doFill();
    Json const held = db.state();
    std::string const seen = entitiesOf(db);
    std::ofstream(file.path()) << after;
    allocations = 0;
    failAt = n;
    bool done = false;
    try {
      mode.doReload();
      done = true;
    } catch (std::bad_alloc const&) {
    }
    failAt = 0;
    if (done) {
      reloaded = entitiesOf(db);
      EXPECT_GT(failed, 3U) << "large allocations were met on the way";
      std::cout << failed << " large allocations made the reload fail\n";
      break;
    }
    ++failed;
    EXPECT_TRUE(host::sameJson(db.state(), held));
    EXPECT_EQ(entitiesOf(db), seen);
  }
  EXPECT_EQ(reloaded, "h2.example.net phy Ethernet1=1 cdp:Ethernet1 Ethernet2=2 cdp:Ethernet2 of 20");
}

}  // namespace
