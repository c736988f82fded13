#pragma once
// The real plug-in on a state database, in virtual time, its frames kept in memory: what a
// switch would receive from the kernel mode's pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AgentPlugin.h"
#include "host/state/StateDatabase.h"
#include "orba/ActivityManagerConfig.h"
#include "strand/PamBackendMemory.h"

class AgentRun {
 public:
  struct Frame {
    std::string intf;
    std::string bytes;

    std::string source() const { return bytes.substr(6, 6); }
    bool holds(std::string const& part) const { return bytes.find(part) != std::string::npos; }
  };

  AgentRun() { Strand::pamBackendIs(&backend); }
  ~AgentRun() {
    agent = nullptr;
    Strand::pamBackendIs(nullptr);
    Orba::Entity::singletonDel(Orba::ActivityManagerConfig::fwkTypeStatic().name());
  }
  AgentRun(AgentRun const&) = delete;
  AgentRun& operator=(AgentRun const&) = delete;

  /// Loads the plug-in beside cdpd and mounts `db`, which holds the identity already.
  void start(host::StateDatabase& db) {
    startAgentPlugin(db, agent);
  }
  void advance(double seconds) {
    double const end = clock->now() + seconds;
    for (;;) {
      clock->doDispatch();
      double const next = clock->nextTime();
      if (next > end) break;
      clock->nowIs(next);
    }
    clock->nowIs(end);
  }
  /// The frames sent since the last call.
  std::vector<Frame> frames() {
    std::vector<Frame> out;
    for (auto const& f : backend.sent()) out.push_back({f.intfId.stringValue(), std::string(f.bytes.begin(), f.bytes.end())});
    backend.sentClear();
    return out;
  }
  /// The interfaces that sent since the last call, each once, sorted.
  static std::vector<std::string> sendersOf(std::vector<Frame> const& frames) {
    std::vector<std::string> out;
    for (Frame const& f : frames) {
      if (std::find(out.begin(), out.end(), f.intf) == out.end()) out.push_back(f.intf);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  Orba::Ptr<Orba::Clock> clock = Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::virtualTime)->clock();
  Strand::PamBackendMemory backend;
  Orba::Ptr<AgentBase::CAgent> agent;
};
