#pragma once
// What the agent framework does for the agent: a clock, the state database, packet access, the
// plug-in's start-up and teardown, and the single event loop that drives it all.
#include <memory>
#include <optional>

#include "agentbase/PluginLoader.h"
#include "host/control/ControlServer.h"
#include "host/CreatedFile.h"
#include "host/state/FileWatch.h"
#include "host/summary/FrameSummary.h"
#include "host/Options.h"
#include "host/PamOpenWatch.h"
#include "host/state/Script.h"
#include "host/state/ScriptPlayer.h"
#include "host/SignalWatch.h"
#include "host/control/StatusAtPrinter.h"
#include "host/state/StateDatabase.h"
#include "host/state/StateFile.h"
#include "host/kernel/KernelHost.h"
#include "orba/EventLoop.h"
#include "strand/Pam.h"

namespace host {

class Daemon {
 public:
  /// Everything up to a running agent: clock, traces, state, script, packet access, plug-in,
  /// mounts. Throws InputError for anything given that cannot be used (nothing has run yet).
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

  void doRehearse(Json const& initial) const;
  StatePlacer placerOf(Script::Step const& step) const;
  void doStartAgent();
  void doStartKernel();
  void doWatchSignals();
  /// The backend, and for a pcap file one that goes again if start-up fails after it.
  void doMakeBackend();
  void doReload();
  void doPlay(Script::Step const& step);
  void handleSignal(int signal);
  void doServeControl();

  // Constant after construction
  Options const options_;
  Orba::Ptr<Orba::Clock> const clock_;  // made before the plug-in is loaded
  Orba::EventLoop loop_;
  std::optional<Script> const script_;

  StateFile file_;
  AgentBase::Plugin plugin_;
  std::optional<CreatedFile> pcapFile_;  // outlives the backend that writes it
  std::unique_ptr<Strand::PamBackend> backend_;  // made once the inputs are known to be good
  std::optional<PamOpenWatch> openWatch_;  // real mode: to stop when nothing opens
  std::optional<BackendInstall> backendInstall_;
  StateDatabase db_;
  std::unique_ptr<SummaryWriter> summaryWriter_;
  std::optional<FrameSummary> summary_;
  Orba::Ptr<AgentBase::CAgent> agent_;
  std::optional<SignalWatch> signals_;
  std::optional<FileWatch> fileWatch_;
  Orba::Ptr<ScriptPlayer> player_;
  std::optional<KernelHost> kernel_;  // without a state file
  std::optional<ControlServer> control_;
  Orba::Ptr<StatusAtPrinter> statusAt_;
};

}  // namespace host
