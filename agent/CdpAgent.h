#pragma once
// The plug-in's agent: mounts the nine inputs and hands them to one AgentCreator.
#include "agent/AgentCreator.h"
#include "agentbase/CAgent.h"

namespace Cdp::Agent {

class CdpAgent;

/// The plug-in's exported factory: an agent named `name` with no creator yet.
[[gnu::visibility("default")]] Orba::Ptr<CdpAgent> cdpAgentFactory(Orba::Name name);

/// One row of the mount table: path (cell-local ones already mapped) and type.
struct CdpAgentMount {
  Orba::String8 path;
  char const* type;
};
/// The nine mounts, in mount order.
std::vector<CdpAgentMount> cdpAgentMounts();

class CdpAgent : public AgentBase::CAgent {
 public:
  explicit CdpAgent(Orba::Name name) : CAgent(std::move(name)) {}

  Orba::Ptr<AgentCreator> const& agent() const noexcept { return agent_; }
  Orba::Ptr<AgentCreator> agentIs(Orba::Ptr<Interface::AllIntfStatusDir const> const& allIntfStatusDir,
                                  Orba::Ptr<Interface::AllIntfStatusLocalDir const> const& allIntfStatusLocalDir,
                                  Orba::Ptr<Interface::AllEthPhyIntfStatusDir> const& ethPhyIntfStatusDir,
                                  Orba::Ptr<Interface::EthLagIntfStatusDir> const& ethLagIntfStatusDir,
                                  Orba::Ptr<Cdp::CdpConfig> const& cdpConfig,
                                  Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                                  Orba::Ptr<System::NetStatus const> const& netStatus,
                                  Orba::Ptr<Ip::Status const> const& ipStatus,
                                  Orba::Ptr<EntityMib::Status const> const& entMib);
  Orba::Ptr<AgentCreator> newAgent(Orba::Ptr<Interface::AllIntfStatusDir const> const& allIntfStatusDir,
                                   Orba::Ptr<Interface::AllIntfStatusLocalDir const> const& allIntfStatusLocalDir,
                                   Orba::Ptr<Interface::AllEthPhyIntfStatusDir> const& ethPhyIntfStatusDir,
                                   Orba::Ptr<Interface::EthLagIntfStatusDir> const& ethLagIntfStatusDir,
                                   Orba::Ptr<Cdp::CdpConfig> const& cdpConfig,
                                   Orba::Ptr<Bridging::Config const> const& bridgingConfig,
                                   Orba::Ptr<System::NetStatus const> const& netStatus,
                                   Orba::Ptr<Ip::Status const> const& ipStatus,
                                   Orba::Ptr<EntityMib::Status const> const& entMib);
  Orba::Ptr<AgentCreator> agentDel();

  ORBA_TYPE_DECL
  Orba::String8 attributeString(Orba::AttributeId id) const override;
  /// A failed mount builds nothing; the agent stays idle (the check is reported).
  void doMountsComplete(Cairn::MountStatus mountStatus, Orba::Ptr<Cairn::EntityManager> const& em) override;
  void doInit() override;

  static constexpr Orba::AttributeId agentAttrId = CAgent::lastAttrId + 1;

 private:
  ~CdpAgent() override;
  Orba::Ptr<AgentCreator> agent_;
};

}  // namespace Cdp::Agent
