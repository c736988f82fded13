/*
 * Brings the agent up in two steps around the mounts. doInit asks for the paths from StatePaths,
 * and doMountsComplete looks the mounted entities up under their paths and passes them to agentIs,
 * which builds one AgentCreator. Until then agent_ is null. agentIs keeps or replaces that
 * creator, and agentDel, which the destructor also runs, removes it.
 */
#include "agent/CdpAgent.h"

#include "config/StatePaths.h"
#include "trace/CdpTrace.h"

namespace Cdp::Agent {
namespace {

// T carries the constness the caller wants, so a read-only input is asked for as a const type.
template <class T>
Orba::Ptr<T> lookUp(Cairn::EntityManager const& em, Orba::String8 const& path) {
  return Orba::dynamicCast<T>(em.getEntity(path));
}

}  // namespace

Orba::Ptr<CdpAgent> cdpAgentFactory(Orba::Name name) {
  return Orba::ValidPtr<CdpAgent>(new CdpAgent(std::move(name)));
}

std::vector<CdpAgentMount> cdpAgentMounts() {
  std::vector<CdpAgentMount> mounts;
  // doMountsComplete calls mountPath() as well, so mounting and lookup agree on each path. The
  // order is that of StatePaths::all.
  for (StatePaths::StatePath const* p : StatePaths::all) mounts.push_back({p->mountPath(), p->typeName});
  return mounts;
}

ORBA_TYPE_DEF(CdpAgent, "CdpAgent", AgentBase::CAgent)

CdpAgent::~CdpAgent() { agentDel(); }

Orba::String8 CdpAgent::attributeString(Orba::AttributeId id) const {
  if (id == agentAttrId) return "agent";
  return CAgent::attributeString(id);
}

void CdpAgent::doInit() {
  CDP_TRACE_FUNCTION(5);
  Orba::Ptr<Cairn::MountGroup> group = entityManager()->getMountGroup(this);
  CDP_TRACE_FUNCTION(5);
  // The mode is "r" for each mount, including the three that are later looked up as non-const.
  for (CdpAgentMount const& m : cdpAgentMounts()) group->doMount(Cairn::Mount(m.path, m.type, "r"));
  // Comes after the last doMount, so the group holds the whole list when it is closed.
  group->doClose(false, "", 0.0);
}

void CdpAgent::doMountsComplete(Cairn::MountStatus mountStatus, Orba::Ptr<Cairn::EntityManager> const& em) {
  CDP_TRACE(5, "doMountsComplete", *this << "Root::doMountsComplete()");
  // A null entity manager ends here quietly, whereas a bad status goes through CDP_CHECK first.
  if (!CDP_CHECK("doMountsComplete", mountStatus == Cairn::mountSuccess_) || !em) return;
  auto entMib = lookUp<EntityMib::Status const>(*em, StatePaths::entityMib.mountPath());
  auto ipStatus = lookUp<Ip::Status const>(*em, StatePaths::ipStatus.mountPath());
  auto netStatus = lookUp<System::NetStatus const>(*em, StatePaths::netStatus.mountPath());
  auto bridgingConfig = lookUp<Bridging::Config const>(*em, StatePaths::bridgingConfig.mountPath());
  auto cdpConfig = lookUp<Cdp::CdpConfig>(*em, StatePaths::cdpConfig.mountPath());
  auto ethLagIntfStatusDir = lookUp<Interface::EthLagIntfStatusDir>(*em, StatePaths::ethLagIntfStatus.mountPath());
  auto ethPhyIntfStatusDir = lookUp<Interface::AllEthPhyIntfStatusDir>(*em, StatePaths::ethPhyIntfStatus.mountPath());
  auto allIntfStatusLocalDir =
      lookUp<Interface::AllIntfStatusLocalDir const>(*em, StatePaths::localIntfStatus.mountPath());
  auto allIntfStatusDir = lookUp<Interface::AllIntfStatusDir const>(*em, StatePaths::allIntfStatus.mountPath());
  // A repeated completion with the same nine entities changes nothing, because agentIs returns the
  // creator it holds.
  agentIs(allIntfStatusDir, allIntfStatusLocalDir, ethPhyIntfStatusDir, ethLagIntfStatusDir, cdpConfig,
          bridgingConfig, netStatus, ipStatus, entMib);
}

Orba::Ptr<AgentCreator> CdpAgent::agentIs(
    Orba::Ptr<Interface::AllIntfStatusDir const> const& allIntfStatusDir,
    Orba::Ptr<Interface::AllIntfStatusLocalDir const> const& allIntfStatusLocalDir,
    Orba::Ptr<Interface::AllEthPhyIntfStatusDir> const& ethPhyIntfStatusDir,
    Orba::Ptr<Interface::EthLagIntfStatusDir> const& ethLagIntfStatusDir, Orba::Ptr<Cdp::CdpConfig> const& cdpConfig,
    Orba::Ptr<Bridging::Config const> const& bridgingConfig, Orba::Ptr<System::NetStatus const> const& netStatus,
    Orba::Ptr<Ip::Status const> const& ipStatus, Orba::Ptr<EntityMib::Status const> const& entMib) {
  if (auto const& a = agent_) {
    if (a->allIntfStatusDir() == allIntfStatusDir && a->allIntfStatusLocalDir() == allIntfStatusLocalDir &&
        a->ethPhyIntfStatusDir() == ethPhyIntfStatusDir && a->ethLagIntfStatusDir() == ethLagIntfStatusDir &&
        a->cdpConfig() == cdpConfig && a->bridgingConfig() == bridgingConfig && a->netStatus() == netStatus &&
        a->ipStatus() == ipStatus && a->entMib() == entMib) {
      return a;
    }
    // Detached before newAgent links a successor under the same agentAttrId.
    a->parentIs(nullptr);
  }
  Orba::ValidPtr<AgentCreator> fresh = newAgent(allIntfStatusDir, allIntfStatusLocalDir, ethPhyIntfStatusDir,
                                                 ethLagIntfStatusDir, cdpConfig, bridgingConfig, netStatus, ipStatus,
                                                 entMib);
  agent_ = fresh;  // the old creator, if any, is dismantled only now
  return agent_;
}

Orba::Ptr<AgentCreator> CdpAgent::newAgent(
    Orba::Ptr<Interface::AllIntfStatusDir const> const& allIntfStatusDir,
    Orba::Ptr<Interface::AllIntfStatusLocalDir const> const& allIntfStatusLocalDir,
    Orba::Ptr<Interface::AllEthPhyIntfStatusDir> const& ethPhyIntfStatusDir,
    Orba::Ptr<Interface::EthLagIntfStatusDir> const& ethLagIntfStatusDir, Orba::Ptr<Cdp::CdpConfig> const& cdpConfig,
    Orba::Ptr<Bridging::Config const> const& bridgingConfig, Orba::Ptr<System::NetStatus const> const& netStatus,
    Orba::Ptr<Ip::Status const> const& ipStatus, Orba::Ptr<EntityMib::Status const> const& entMib) {
  // The constructor builds and switches on everything, so the creator is already running when the
  // statements below link it to this agent.
  Orba::ValidPtr<AgentCreator> creator(new AgentCreator("CdpAgent", allIntfStatusDir, allIntfStatusLocalDir,
                                                        ethPhyIntfStatusDir, ethLagIntfStatusDir, cdpConfig,
                                                        bridgingConfig, netStatus, ipStatus, entMib));
  creator->parentAttrIdIs(agentAttrId);
  creator->parentIs(this);
  return creator;
}

Orba::Ptr<AgentCreator> CdpAgent::agentDel() {
  // agent_ is null before the creator is detached. In the destructor the result is dropped at
  // once, so this agent gives up the creator while its own members and base still exist.
  Orba::Ptr<AgentCreator> a = std::exchange(agent_, nullptr);
  if (a) a->parentIs(nullptr);
  return a;
}

}  // namespace Cdp::Agent
