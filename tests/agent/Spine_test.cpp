// Start-up and teardown of the agent, driven as the framework drives it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "agentbase/PluginLoader.h"
#include "harness/AgentHarness.h"

namespace {

using Harness::AgentHarness;

TEST(Spine, PluginFactoryBuildsTheWholeAgentInsideMountCompletion) {
  AgentHarness h;
  std::string error;
  AgentBase::Plugin plugin = AgentBase::loadPlugin(CDP_PLUGIN_PATH, "Cdp::Agent::cdpAgentFactory", &error);
  ASSERT_TRUE(plugin.factory) << error;
  Orba::Ptr<AgentBase::CAgent> agent = plugin.factory("Cdp");
  ASSERT_TRUE(agent);
  EXPECT_EQ(agent->fwkType().name(), "CdpAgent");
  agent->entityManagerIs(h.em);
  agent->doInit();
  EXPECT_EQ(h.em->doCompleteMounts(), 1u);
  auto* cdpAgent = dynamic_cast<Cdp::Agent::CdpAgent*>(agent.ptr());
  ASSERT_NE(cdpAgent, nullptr);
  Cdp::Agent::AgentCreator* creator = cdpAgent->agent().ptr();
  ASSERT_NE(creator, nullptr);
  EXPECT_EQ(creator->name(), "CdpAgent");
  EXPECT_EQ(creator->parent(), cdpAgent);
  EXPECT_EQ(creator->deviceIntfStatusDir()->name(), "cdpdisd");
  EXPECT_EQ(creator->pamDesiredIntfDir()->name(), "cdppdid");
  EXPECT_EQ(creator->ethDevPamCollection()->name(), "cdpedpc");
  EXPECT_TRUE(creator->intfStatusManager());
  EXPECT_TRUE(creator->ethDevPamManager());
  ASSERT_TRUE(creator->cdpSm());
  EXPECT_TRUE(creator->cdpSm()->initialized());
  EXPECT_TRUE(creator->cdpSm()->hasNotificationActive());
  dlclose(plugin.handle);  // the test binary links it too, so it stays loaded
}

}  // namespace
