// A host name and domain that change in one step are announced together, however the step comes:
// the agent reads the domain when the host name changes, so the database sets the domain first.
#include <gtest/gtest.h>

#include <functional>

#include "AgentPlugin.h"
#include "PcapFrames.h"
#include "host/kernel/KernelHost.h"
#include "host/state/CanonicalState.h"
#include "host/state/StateDatabase.h"
#include "orba/ActivityManagerConfig.h"
#include "strand/PamBackendMemory.h"

using host::Json;

namespace {

// The pointer is put before the text, so a state or patch refused by mistake names the value at
// fault.
host::InputError plainError(host::JsonPointer const& at, std::string_view what) {
  return host::InputError(at.to_string() + ": " + std::string(what));
}

// The names go into the JSON text unescaped, so they must hold no quote or backslash. The rest is
// fixed, so two of these states differ in the host name and domain alone.
Json stateNamed(char const* host, char const* domain) {
  return host::canonicalState(Json::parse(R"({"bridging/config": {"bridgeMacAddr": "00:1c:73:00:00:01"},
    "sys/net/status": {"hostname": ")" + std::string(host) + R"(", "domainName": ")" + domain + R"("},
    "interface/status/all": {"intfStatus": {"Ethernet1": {"deviceName": "eth1"}}},
    "interface/status/eth/phy/all": {"intfStatus": {"Ethernet1": {"linkStatus": "up", "forwardingModel": 4}}},
    "l2discovery/cdp/config": {"intfNames": {"Ethernet1": true}}})"), plainError);
}

// Both members stand in one patch, which makes them one step. A patch leaves what it does not
// name, so the bridge address and Ethernet1 stay as they were.
Json patchNamed(char const* host, char const* domain) {
  return {{"sys/net/status", {{"hostname", host}, {"domainName", domain}}}};
}

constexpr unsigned systemNameTlv = 20;

/// The real plug-in on a state database, sending into memory.
class Switch {
 public:
  explicit Switch(Json const& state) {
    Strand::pamBackendIs(&backend_);
    // The state is in place before the agent starts, so its first frame can already carry both
    // names.
    db.doReplace(state);
    startAgentPlugin(db, agent_);
  }
  // The agent goes while the backend is still set. The global pointer is then cleared, before the
  // member it points to is destroyed.
  ~Switch() {
    agent_ = nullptr;
    Strand::pamBackendIs(nullptr);
  }

  /// The system name of the next periodic frame.
  std::string announced() {
    Orba::Ptr<Orba::Clock> const clock = Orba::ActivityManagerConfig::singleton()->clock();
    // Frames sent while a step was applied are dropped here, so the text comes from a frame sent
    // as the clock moves on.
    backend_.sentClear();
    // The end is fixed before the loop, so a timer set again by its own callback cannot prolong
    // the run.
    double const end = clock->now() + 31;
    for (double next = clock->nextTime(); next <= end; next = clock->nextTime()) {
      clock->nowIs(next);
      clock->doDispatch();
    }
    // The last timer may lie before the end. Setting the clock there makes successive calls cover
    // windows of equal length.
    clock->nowIs(end);
    if (backend_.sent().empty()) return "no frame";
    return tlvText(backend_.sent().back().bytes, systemNameTlv);
  }

  host::StateDatabase db;

 private:
  Strand::PamBackendMemory backend_;
  Orba::Ptr<AgentBase::CAgent> agent_;
};

class HostNameAndDomain : public testing::Test {
 protected:
  // The clock must be virtual before a Switch starts its agent, since announced() moves the time
  // by hand.
  HostNameAndDomain() { Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::virtualTime); }
  ~HostNameAndDomain() override { Orba::Entity::singletonDel(Orba::ActivityManagerConfig::fwkTypeStatic().name()); }
};

TEST_F(HostNameAndDomain, changedInOneStepAreAnnouncedTogetherInEveryMode) {
  using Step = std::function<void(host::StateDatabase&, char const* host, char const* domain)>;
  struct Mode {
    char const* name;
    Step step;
  };
  Mode const modes[] = {
      {"reload", [](host::StateDatabase& db, char const* h, char const* d) { db.doReplace(stateNamed(h, d)); }},
      {"script step", [](host::StateDatabase& db, char const* h, char const* d) { db.doPatch(patchNamed(h, d), plainError); }},
      {"kernel event", [](host::StateDatabase& db, char const* h, char const* d) {
         // This path takes no error function, unlike the script step, but applies the same patch.
         host::StatePatcher().doPatch(db, patchNamed(h, d));
       }},
  };
  for (Mode const& mode : modes) {
    SCOPED_TRACE(mode.name);
    {
      // A new switch for each mode, in a block of its own, so nothing carries over and one backend
      // at a time is set.
      Switch sw(stateNamed("h1", "lab.example"));
      EXPECT_EQ(sw.announced(), "h1.lab.example");
      mode.step(sw.db, "h2", "example.net");
      EXPECT_EQ(sw.announced(), "h2.example.net");
      // A second change shows a domain that lags one step behind: an agent reading it too early
      // would announce h3.example.net here.
      mode.step(sw.db, "h3", "example.org");
      EXPECT_EQ(sw.announced(), "h3.example.org") << "not the domain of the step before";
      mode.step(sw.db, "h4", "");
      EXPECT_EQ(sw.announced(), "h4") << "a domain taken away";
    }
    {
      Switch sw(stateNamed("h1", ""));
      mode.step(sw.db, "h2", "example.net");
      EXPECT_EQ(sw.announced(), "h2.example.net") << "from no domain";
    }
  }
  // No step is made here: the names come from the state the agent started on.
  Switch started(stateNamed("h2", "example.net"));
  EXPECT_EQ(started.announced(), "h2.example.net") << "at start";
}

}  // namespace
