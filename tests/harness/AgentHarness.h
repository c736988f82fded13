#pragma once
// Plays the agent framework for tests: a state database with the nine paths, the plug-in,
// mounts, a virtual clock, the in-memory packet backend and captured traces.
#include <string>
#include <vector>

#include "agent/AgentCreator.h"
#include "agent/CdpAgent.h"
#include "cairn/Cairn.h"
#include "cdp/CdpSm.h"
#include "orba/ActivityManagerConfig.h"
#include "orba/Trace.h"
#include "strand/PamBackendMemory.h"

namespace Harness {

/// Records every trace; tests look for texts.
class TraceLog : public Orba::TraceSink {
 public:
  struct Record {
    std::string facility;
    int level;
    std::string file;
    int line;
    std::string function;
    std::string message;
    bool check;
  };
  void record(Orba::TraceRecord const& r) override;
  std::vector<Record> const& records() const noexcept { return records_; }
  void clear() noexcept { records_.clear(); }
  /// Records whose message starts with `prefix` (at `level`, unless -1).
  std::size_t count(std::string const& prefix, int level = -1) const;
  bool has(std::string const& prefix, int level = -1) const { return count(prefix, level) > 0; }
  /// Failed consistency checks with this condition text (any, when empty).
  std::size_t checks(std::string const& text = {}) const;
  /// Messages, in order, of the records that start with `prefix`.
  std::vector<std::string> messages(std::string const& prefix = {}) const;

 private:
  std::vector<Record> records_;
};

class AgentHarness {
 public:
  /// Installs a virtual clock, the in-memory backend and the trace log (levels 0 to 9), and
  /// fills the state database with empty entities at the nine paths.
  AgentHarness();
  ~AgentHarness();
  AgentHarness(AgentHarness const&) = delete;
  AgentHarness& operator=(AgentHarness const&) = delete;

  /// Creates the agent through the plug-in factory, runs `doInit` and completes the mounts.
  void start();
  /// Drops the agent; everything it built is torn down.
  void stop();

  Cdp::Agent::CdpAgent* agent() const { return agent_.ptr(); }
  Cdp::Agent::AgentCreator* creator() const;
  Cdp::Agent::CdpSm* sm() const;

  // ---- the state database
  Orba::Ptr<Cairn::EntityManager> const em;
  Orba::Ptr<Bridging::Config> const bridging;
  Orba::Ptr<Interface::AllIntfStatusDir> const allDir;
  Orba::Ptr<Interface::AllIntfStatusLocalDir> const localDir;
  Orba::Ptr<Interface::AllEthPhyIntfStatusDir> const phyDir;
  Orba::Ptr<Interface::EthLagIntfStatusDir> const lagDir;
  Orba::Ptr<Cdp::CdpConfig> const cdpConfig;
  Orba::Ptr<System::NetStatus> const netStatus;
  Orba::Ptr<Ip::Status> const ipStatus;
  Orba::Ptr<EntityMib::Status> const entMib;

  // ---- builders, by interface name
  static Strand::IntfId id(std::string const& name) { return Strand::IntfId(name); }
  /// Adds (or replaces) a physical port with its device entry; MAC 02:00:00:00:00:nn by index.
  Orba::Ptr<Interface::EthPhyIntfStatus> addPhy(std::string const& name, bool linkUp = true, S32 forwardingModel = 4);
  Orba::Ptr<Interface::EthPhyIntfStatus> phy(std::string const& name) const;
  Orba::Ptr<Interface::EthLagIntfStatus> addLag(std::string const& name, S32 forwardingModel,
                                                std::vector<std::string> const& members);
  Orba::Ptr<Interface::EthLagIntfStatus> lag(std::string const& name) const;
  void enable(std::string const& name, bool on = true) { cdpConfig->intfNamesIs(id(name), on); }
  void disable(std::string const& name) { cdpConfig->intfNamesDel(id(name)); }
  void enableLag(std::string const& name, bool on = true) { cdpConfig->lagNamesIs(id(name), on); }
  void disableLag(std::string const& name) { cdpConfig->lagNamesDel(id(name)); }
  void linkUp(std::string const& name) { phy(name)->linkStatusIs(Interface::linkUp); }
  void linkDown(std::string const& name) { phy(name)->linkStatusIs(Interface::linkDown); }
  void forwardingModel(std::string const& name, S32 v) { phy(name)->forwardingModelIs(v); }
  /// The worked-example identity: sw1, software 1.0-7, Management1 10.0.0.1, MAC 00:11:22:33:44:55.
  void identity();

  // ---- time and frames
  Orba::Ptr<Orba::Clock> const& clock() const noexcept { return clock_; }
  double now() const { return clock_->now(); }
  /// Moves virtual time on by `seconds`, firing every timer at its own time on the way.
  void advance(double seconds);
  std::size_t framesOn(std::string const& name) const { return backend.framesOn(id(name)); }
  std::vector<double> frameTimes(std::string const& name) const;
  /// Interfaces with a transmitter, in collection order.
  std::vector<std::string> transmitters() const;
  bool desired(std::string const& name) const;

  Strand::PamBackendMemory backend;
  TraceLog traces;

 private:
  Orba::Ptr<Orba::Clock> clock_;
  Orba::Ptr<Cdp::Agent::CdpAgent> agent_;
};

}  // namespace Harness
