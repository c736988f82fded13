#pragma once
// What the agent framework does for the agent: a clock, the state database, packet access, the
// plug-in's start-up and teardown, and the single event loop that drives it all. What differs
// between a state file and the live kernel is the mode's (host/DaemonMode.h).
#include <memory>
#include <optional>

#include "agentbase/PluginLoader.h"
#include "host/control/ControlServer.h"
#include "host/CreatedFile.h"
#include "host/DaemonMode.h"
#include "host/summary/FrameSummary.h"
#include "host/Options.h"
#include "host/ServiceNotifier.h"
#include "host/SignalWatch.h"
#include "host/control/StatusAtPrinter.h"
#include "host/state/StateDatabase.h"
#include "host/neighbors/NeighborService.h"
#include "orba/EventLoop.h"
#include "strand/Pam.h"

namespace host {

class Daemon {
 public:
  /// Everything up to a running agent: clock, traces, state, plug-in, privileges, control
  /// socket, signals, packet access, mounts. Throws InputError for anything given that cannot
  /// be used (nothing has run yet).
  explicit Daemon(Options options);
  /// Tears the agent down first, then what it ran on.
  ~Daemon();
  Daemon(Daemon const&) = delete;
  Daemon& operator=(Daemon const&) = delete;

  /// Runs until SIGINT or SIGTERM, or until virtual time passes its end; then tears the agent
  /// down. Returns the exit status: 1 at once when, in real mode, interfaces were to be served
  /// and not one of them could be opened.
  int run();

 private:
  /// Installs the backend for the process while it lives.
  class BackendInstall {
   public:
    explicit BackendInstall(Strand::PamBackend* backend) { Strand::pamBackendIs(backend); }
    ~BackendInstall() { Strand::pamBackendIs(nullptr); }
  };

  void doLoadPlugin();
  void doServeControl();
  void doWatchSignals();
  /// The backend, and for a pcap file one that goes again if start-up fails after it.
  void doMakeBackend();
  void doStartAgent();
  /// Start-up went through and the loop is about to run.
  void doStarted();
  /// Every reload, asked for or seen by the mode, passes here; one that fails is ignored.
  void doReload();
  /// Everything that reads or feeds the agent stops, then the agent goes; once.
  void doStop();
  void handleSignal(int signal);

  // Constant after construction
  Options const options_;
  Orba::Ptr<Orba::Clock> const clock_;  // made before the plug-in is loaded
  Orba::EventLoop loop_;

  AgentBase::Plugin plugin_;
  std::optional<CreatedFile> pcapFile_;  // outlives the backend that writes it
  // Told of frames until the backend's last flush.
  std::unique_ptr<SummaryWriter> summaryWriter_;
  std::optional<FrameSummary> summary_;
  std::unique_ptr<Strand::PamBackend> backend_;  // made once the inputs are known to be good
  StateDatabase db_;
  std::unique_ptr<DaemonMode> mode_;
  std::optional<NeighborService> neighbors_;  // over the mode's backend, under its install
  std::optional<BackendInstall> backendInstall_;
  Orba::Ptr<AgentBase::CAgent> agent_;
  std::optional<SignalWatch> signals_;
  std::optional<ControlServer> control_;
  Orba::Ptr<StatusAtPrinter> statusAt_;
  std::optional<ServiceNotifier> notifier_;  // real time only
};

}  // namespace host
