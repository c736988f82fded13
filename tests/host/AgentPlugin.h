#pragma once
// The real plug-in, loaded from beside cdpd, on a state database of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "agentbase/PluginLoader.h"
#include "host/state/StateDatabase.h"

/// Loads the plug-in into `agent` and mounts `db`, which holds what the agent reads at start.
inline void startAgentPlugin(host::StateDatabase& db, Orba::Ptr<AgentBase::CAgent>& agent) {
  std::string const path = (std::filesystem::path(CDPD_PATH).parent_path() / "libcdpagent.so").string();
  std::string error;
  AgentBase::Plugin const plugin = AgentBase::loadPlugin(path, "Cdp::Agent::cdpAgentFactory", &error);
  ASSERT_TRUE(plugin.factory) << error;
  agent = plugin.factory("Cdp");
  agent->entityManagerIs(db.entityManager());
  agent->doInit();
  db.entityManager()->doCompleteMounts();
}
