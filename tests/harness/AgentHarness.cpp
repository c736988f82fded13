/*
 * Runs the agent inside a test process on entities that the test itself changes. The constructor
 * puts the backend, trace sink and virtual clock into process-wide places and mounts the entities;
 * start() then builds an agent on them. Tests change entities, move time with advance() and read
 * the results from the backend, the traces or the agent's state machines. The destructor takes the
 * process-wide settings back, so only one harness may live at a time.
 */
#include "harness/AgentHarness.h"

#include "config/StatePaths.h"
#include "trace/CdpTrace.h"
#include "tx/CdpPamSm.h"

namespace Harness {

void TraceLog::record(Orba::TraceRecord const& r) {
  records_.push_back({std::string(r.facility), r.level, r.file, r.line, r.function, std::string(r.message), r.check});
}

// Failed consistency checks are left out; checks() counts those. Any negative level matches all
// levels, and an empty prefix matches every message.
std::size_t TraceLog::count(std::string const& prefix, int level) const {
  std::size_t n = 0;
  for (auto const& r : records_) {
    if (!r.check && (level < 0 || r.level == level) && r.message.rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

std::size_t TraceLog::checks(std::string const& text) const {
  std::size_t n = 0;
  for (auto const& r : records_) {
    if (r.check && (text.empty() || r.message == text)) ++n;
  }
  return n;
}

// Unlike count(), this includes failed checks, so the two can differ for the same prefix.
std::vector<std::string> TraceLog::messages(std::string const& prefix) const {
  std::vector<std::string> out;
  for (auto const& r : records_) {
    if (r.message.rfind(prefix, 0) == 0) out.push_back(r.message);
  }
  return out;
}

AgentHarness::AgentHarness()
    : em(new Cairn::EntityManager()),
      bridging(new Bridging::Config("config")),
      allDir(new Interface::AllIntfStatusDir("all")),
      localDir(new Interface::AllIntfStatusLocalDir("local")),
      phyDir(new Interface::AllEthPhyIntfStatusDir("all")),
      lagDir(new Interface::EthLagIntfStatusDir("lag")),
      cdpConfig(new Cdp::CdpConfig("config")),
      netStatus(new System::NetStatus("status")),
      ipStatus(new Ip::Status("status")),
      entMib(new EntityMib::Status("entmib")),
      clock_(Orba::ActivityManagerConfig::singletonIs(Orba::Clock::Mode::virtualTime)->clock()) {
  // These globals point into this object, so the destructor must clear them before the members go.
  Strand::pamBackendIs(&backend);
  Orba::traceSinkIs(&traces);
  Cdp::Agent::cdpTrace().levelsEnabledIs(0, 9);
  // In the order of StatePaths::all.
  Orba::Ptr<Orba::Entity> const entities[] = {bridging, allDir,    localDir, phyDir, lagDir,
                                              cdpConfig, netStatus, ipStatus, entMib};
  // Paths and entities are paired by position. The assertion catches a missing entity but not two
  // swapped ones, which would be mounted at each other's path.
  static_assert(std::size(entities) == StatePaths::all.size());
  for (std::size_t i = 0; i < StatePaths::all.size(); ++i) em->entityIs(StatePaths::all[i]->mountPath(), entities[i]);
}

AgentHarness::~AgentHarness() {
  // The agent goes first, while the backend and the trace sink it uses are still installed.
  stop();
  Cdp::Agent::cdpTrace().levelsEnabledIs(0, 1);
  Orba::traceSinkIs(nullptr);
  Strand::pamBackendIs(nullptr);
  Orba::Entity::singletonDel(Orba::ActivityManagerConfig::fwkTypeStatic().name());
  // The packet manager is shared by the whole process, so a refusal or limit set by one test would
  // reach the next. The cast of -1 gives the largest size, in effect no limit.
  Strand::globalPktManager()->refuseNextIs(0);
  Strand::globalPktManager()->limitIs(static_cast<std::size_t>(-1));
}

// The agent needs its entity manager before doInit, and the mounts complete last. After stop(), a
// new start() runs on the same entities with whatever they hold by then.
void AgentHarness::start() {
  agent_ = Cdp::Agent::cdpAgentFactory("Cdp");
  agent_->entityManagerIs(em);
  agent_->doInit();
  em->doCompleteMounts();
}

void AgentHarness::stop() { agent_ = nullptr; }

// Null before start() and after stop(); sm(), transmitters() and desired() pass that on as null,
// empty and false.
Cdp::Agent::AgentCreator* AgentHarness::creator() const { return agent_ ? agent_->agent().ptr() : nullptr; }

Cdp::Agent::CdpSm* AgentHarness::sm() const { return creator() ? creator()->cdpSm().ptr() : nullptr; }

Orba::Ptr<Interface::EthPhyIntfStatus> AgentHarness::addPhy(std::string const& name, bool up, S32 fm) {
  Strand::IntfId const intf = id(name);
  Orba::Ptr<Interface::EthPhyIntfStatus> s(new Interface::EthPhyIntfStatus(intf));
  U8 const n = static_cast<U8>(intf.index());
  // The index fills the last two bytes, so index 258 gives 02:00:00:00:01:02.
  s->addrIs(Strand::EthAddr(0x02, 0, 0, 0, static_cast<U8>(intf.index() >> 8), n));
  s->forwardingModelIs(fm);
  s->linkStatusIs(up ? Interface::linkUp : Interface::linkDown);
  // The general entry is made only once, while the port's status is replaced on each call. The
  // status is filled in before it enters the directory, so a running agent never meets it half
  // set.
  if (!allDir->intfStatus(intf)) allDir->intfStatusIs(Orba::Ptr<Interface::IntfStatus>(new Interface::IntfStatus(intf, "")));
  phyDir->intfStatusIs(s);
  return s;
}

Orba::Ptr<Interface::EthPhyIntfStatus> AgentHarness::phy(std::string const& name) const {
  return phyDir->intfStatus(id(name));
}

Orba::Ptr<Interface::EthLagIntfStatus> AgentHarness::addLag(std::string const& name, S32 fm,
                                                            std::vector<std::string> const& members) {
  Orba::Ptr<Interface::EthLagIntfStatus> s(new Interface::EthLagIntfStatus(id(name)));
  s->forwardingModelIs(fm);
  // Members are looked up among the physical ports, so add them with addPhy first.
  for (auto const& m : members) s->memberIs(id(m), phy(m));
  lagDir->intfStatusIs(s);
  return s;
}

Orba::Ptr<Interface::EthLagIntfStatus> AgentHarness::lag(std::string const& name) const {
  return lagDir->intfStatus(id(name));
}

void AgentHarness::identity() {
  bridging->bridgeMacAddrIs(Strand::EthAddr(0x00, 0x11, 0x22, 0x33, 0x44, 0x55));
  netStatus->hostnameIs("sw1");
  entMib->fixedSystemIs(Orba::Ptr<EntityMib::FixedSystem const>(new EntityMib::FixedSystem("fixedSystem", "1.0-7")));
  ipStatus->ipIntfStatusIs(Orba::Ptr<Ip::IpIntfStatus const>(
      new Ip::IpIntfStatus(id("Management1"), *Strand::IpAddr::parse("10.0.0.1"))));
}

// Time stops at each deadline instead of jumping to the end, so timers see their own time, and
// those set on the way fire too. With a 60-second timer, advance(130) from 0 stops at 60 and 120,
// finds 180 too late and ends at 130. A timer due exactly at the end still fires.
void AgentHarness::advance(double seconds) {
  double const end = clock_->now() + seconds;
  for (;;) {
    clock_->doDispatch();
    double const next = clock_->nextTime();
    if (next > end) break;
    clock_->nowIs(next);
  }
  clock_->nowIs(end);
}

std::vector<double> AgentHarness::frameTimes(std::string const& name) const {
  std::vector<double> out;
  for (auto const& f : backend.sent()) {
    if (f.intfId == id(name)) out.push_back(f.time);
  }
  return out;
}

std::vector<std::string> AgentHarness::transmitters() const {
  std::vector<std::string> out;
  if (!sm()) return out;
  for (auto it = sm()->cdpPamSmIteratorConst(); it; ++it) out.push_back(it.key().stringValue());
  return out;
}

bool AgentHarness::desired(std::string const& name) const {
  return creator() && creator()->pamDesiredIntfDir()->intfDesired(id(name));
}

}  // namespace Harness
