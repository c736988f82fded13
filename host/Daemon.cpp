#include "host/Daemon.h"

#include <iostream>
#include <new>
#include <stdexcept>
#include <system_error>

#include "host/FifoReaderWait.h"
#include "host/FileMode.h"
#include "host/KernelMode.h"
#include "host/MemoryReserve.h"
#include "host/OutOfMemory.h"
#include "host/json/InputError.h"
#include "host/log/Log.h"
#include "host/Privileges.h"
#include "host/control/StatusReport.h"
#include "host/neighbors/NeighborStatusText.h"
#include "orba/ActivityManagerConfig.h"
#include "orba/Trace.h"
#include "strand/PamBackendLinux.h"
#include "strand/PamBackendPcap.h"

namespace host {

namespace {

constexpr char agentName[] = "Cdp";
constexpr char factoryName[] = "Cdp::Agent::cdpAgentFactory";

Orba::Ptr<Orba::Clock> clockOf(Options const& options) {
  auto const mode = options.virtualTime ? Orba::Clock::Mode::virtualTime : Orba::Clock::Mode::real;
  return Orba::ActivityManagerConfig::singletonIs(mode)->clock();
}

/// Facilities are made on first use and shared with the plug-in, so they can be set up early.
void doSelectTraces(TraceSelection const& selection) {
  for (auto const& [facility, mask] : selection.masks()) {
    Orba::TraceFacility& f = Orba::traceFacility(facility);
    for (int level = 0; level < TraceSelection::levels; ++level) f.levelEnabledIs(level, ((mask >> level) & 1U) != 0);
  }
}

std::unique_ptr<Strand::PamBackend> backendOf(Options const& options, Orba::EventLoop& loop) {
  if (!options.pcapPath) return std::make_unique<Strand::PamBackendLinux>(&loop);
  try {
    return std::make_unique<Strand::PamBackendPcap>(*options.pcapPath);
  } catch (std::system_error const& e) {
    throw InputError(e.what(), e.code().value());
  } catch (std::runtime_error const& e) {
    throw InputError(e.what());
  }
}

}  // namespace

Daemon::Daemon(Options options)
    : options_(std::move(options)),
      clock_(clockOf(options_)),
      db_(DaemonMode::stateOptionsOf(options_)) {
  DaemonMode::Parts parts{options_, loop_, clock_, db_, [this] { doReload(); }};
  if (options_.statePath.empty()) mode_ = std::make_unique<KernelMode>(std::move(parts));
  else mode_ = std::make_unique<FileMode>(std::move(parts));
  doSelectTraces(options_.trace);
  neighbors_.emplace(loop_, NeighborOptions{.on = options_.neighbors, .listen = !options_.pcapPath, .receive = options_.receive});
  mode_->doPrepare();
  // The order of what follows is the order of what may refuse this run: the plug-in before the
  // backend, so that one that cannot be loaded leaves no pcap file behind; the privilege check
  // before the control socket, so that a run that cannot send takes no socket.
  doLoadPlugin();
  if (!options_.pcapPath) Privileges::doCheckRawAccess();
  doServeControl();  // before the backend: a cdpd already serving here means this one must touch nothing
  doWatchSignals();
  doMakeBackend();
  backendInstall_.emplace(&neighbors_->backendOver(mode_->backendOver(*backend_)));
  mode_->doFill();
  doStartAgent();
  mode_->doFollow();
  if (!options_.statusAt.empty()) {
    statusAt_ = new StatusAtPrinter(options_.statusAt, clock_, [this](double t) {
      Json const report = statusReport(agent_.ptr(), t, [this](Json& row) { neighbors_->doAddToRow(row); });
      std::cout << statusText(report) << neighborsStatusText(report) << neighbors_->tableText(t) << std::endl;
    });
  }
  if (pcapFile_) pcapFile_->doKeep();
}

Daemon::~Daemon() { doStop(); }

void Daemon::doLoadPlugin() {
  std::string error;
  plugin_ = AgentBase::loadPlugin(options_.pluginPath, factoryName, &error);
  if (!plugin_.factory) throw InputError("cdpd: cannot load the plug-in: " + error);
}

// Before the backend, with every other descriptor start-up needs: once the pcap file is made,
// little is left to fail.
void Daemon::doWatchSignals() {
  // From here a stop or reload waits for the loop, start-up included.
  signals_.emplace(loop_, std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP},
                   [this](int signal) { handleSignal(signal); });
}

void Daemon::doMakeBackend() {
  std::optional<FifoReaderWait> reader;
  if (options_.pcapPath && *options_.pcapPath != "-") reader.emplace(*options_.pcapPath);
  if (options_.pcapPath) pcapFile_.emplace(*options_.pcapPath);
  backend_ = backendOf(options_, loop_);
  if (pcapFile_) pcapFile_->doNoteMade();
}

void Daemon::doStartAgent() {
  auto* const pcap = dynamic_cast<Strand::PamBackendPcap*>(backend_.get());
  if (options_.summary != SummaryFormat::none && pcap) {
    summaryWriter_ = SummaryWriter::of(options_.summary, std::cout);
    summary_.emplace(*summaryWriter_);
    pcap->observerIs([this](Strand::IntfId id, double time, U8 const* data, std::size_t len) {
      summary_->doPrint(id, time, data, len);
    });
  }
  agent_ = plugin_.factory(agentName);
  agent_->entityManagerIs(db_.entityManager());
  agent_->doInit();
  db_.entityManager()->doCompleteMounts();
}

void Daemon::doStarted() {
  if (options_.virtualTime) return;  // no service manager waits on a simulation
  notifier_.emplace(loop_, [this] { return mode_->serviceStatus(); });
  notifier_->doReady();
}

void Daemon::doStop() {
  notifier_.reset();
  statusAt_ = nullptr;
  control_.reset();
  if (mode_) mode_->doStop();
  agent_ = nullptr;
}

int Daemon::run() {
  if (std::optional<int> const status = mode_->doCheckStarted()) {
    doStop();
    return *status;
  }
  doStarted();
  loop_.run(options_.virtualTime.value_or(Orba::Clock::never));
  if (notifier_) notifier_->doStopping();
  if (statusAt_ && options_.virtualTime) statusAt_->doPrintUpTo(*options_.virtualTime);
  doStop();
  if (summaryWriter_) summaryWriter_->doFinish(options_.virtualTime.value_or(clock_->now()));
  return 0;
}

void Daemon::handleSignal(int signal) {
  if (signal != SIGHUP) return loop_.stop();
  if (notifier_) notifier_->doReloading();
  mode_->doRetryFollowing();
  doReload();
  if (notifier_) notifier_->doReady();
}

void Daemon::doServeControl() {
  if (!options_.controlPath && options_.virtualTime) return;  // nobody could ask in time
  auto const serve = [this](std::string const& path) {
    control_.emplace(loop_, path, [this] { return agent_.ptr(); });
    control_->statusRowAdditionIs([this](Json& row) { neighbors_->doAddToRow(row); });
    control_->answerIs("neighbors", [this] { return neighbors_->answer(); });
  };
  if (options_.controlPath) return serve(*options_.controlPath);
  std::string const path = ControlServer::defaultPath();
  try {
    ControlServer::doMakeParent(path);
    serve(path);
  } catch (ControlServer::InUse const&) {
    throw;  // another cdpd here: this one must not run
  } catch (InputError const& e) {
    // A default place that cannot be used only costs the socket.
    Log::line(Log::Priority::warning) << e.what() << " (running without a control socket)\n";
  }
}

void Daemon::doReload() {
  constexpr char kept[] = " (reload ignored; the last good state stays)\n";
  try {
    mode_->doReload();
  } catch (InputError const& e) {
    Log::line(Log::Priority::warning) << e.what() << kept;
  } catch (std::bad_alloc const&) {
    MemoryReserve::doRenew();
    Log::line(Log::Priority::warning) << "cdpd: " << mode_->source() << ": " << outOfMemory() << kept;
  } catch (std::exception const& e) {
    Log::line(Log::Priority::warning) << "cdpd: " << mode_->source() << ": " << e.what() << kept;
  }
}

}  // namespace host
