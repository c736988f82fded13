#pragma once
// The real plug-in in this process, on a state database given as patches in the state file's
// form and on in-memory packet access: what the status report reads, without a cdpd.
#include <gtest/gtest.h>

#include <string>

#include "AgentPlugin.h"
#include "host/json/Json.h"
#include "host/kernel/KernelHost.h"
#include "host/state/StateDatabase.h"
#include "orba/ActivityManagerConfig.h"
#include "strand/PamBackendMemory.h"

class AgentOnState {
 public:
  explicit AgentOnState(Orba::Clock::Mode mode)
      : clock(Orba::ActivityManagerConfig::singletonIs(mode)->clock()) {
    Strand::pamBackendIs(&backend);
  }
  ~AgentOnState() {
    agent = nullptr;
    Strand::pamBackendIs(nullptr);
    Orba::Entity::singletonDel(Orba::ActivityManagerConfig::fwkTypeStatic().name());
  }
  AgentOnState(AgentOnState const&) = delete;
  AgentOnState& operator=(AgentOnState const&) = delete;

  void patch(host::Json const& p) { patcher.doPatch(db, p); }
  /// `n` Ethernet interfaces named PREFIX1.., up, bridged, CDP on.
  void addSending(std::string const& prefix, int n) {
    host::Json p;
    for (int i = 1; i <= n; ++i) {
      std::string const name = prefix + std::to_string(i);
      p["interface/status/eth/phy/all"]["intfStatus"][name] = {
          {"addr", "02:00:00:00:00:01"}, {"linkStatus", "up"}, {"forwardingModel", "bridged"}};
      p["l2discovery/cdp/config"]["intfNames"][name] = true;
      p["interface/status/all"]["intfStatus"][name] = {{"deviceName", name}};
    }
    patch(p);
  }
  void start() {
    startAgentPlugin(db, agent);
  }

  Orba::Ptr<Orba::Clock> clock;
  Strand::PamBackendMemory backend;
  host::StateDatabase db;
  host::StatePatcher patcher;
  Orba::Ptr<AgentBase::CAgent> agent;
};
