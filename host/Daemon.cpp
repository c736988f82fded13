#include "host/Daemon.h"

#include <iostream>
#include <stdexcept>

#include "host/json/InputError.h"
#include "host/log/Log.h"
#include "host/Privileges.h"
#include "host/state/StatePatch.h"
#include "host/control/StatusReport.h"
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
  } catch (std::runtime_error const& e) {
    throw InputError(e.what());
  }
}

CanonicalOptions stateOptionsOf(Options const& options) {
  return {.deviceForEveryPhy = options.pcapPath.has_value()};
}

std::optional<Script> scriptOf(Options const& options) {
  if (!options.scriptPath) return std::nullopt;
  return Script::fromFile(*options.scriptPath);
}

}  // namespace

Daemon::Daemon(Options options)
    : options_(std::move(options)),
      clock_(clockOf(options_)),
      script_(scriptOf(options_)),
      file_(options_.statePath),
      db_(stateOptionsOf(options_)) {
  doSelectTraces(options_.trace);
  if (options_.statePath.empty()) {
    doStartKernel();
    return;
  }
  Json initial = file_.doLoad();
  if (script_) doRehearse(initial);
  // Before the backend, so that a plug-in that cannot be loaded leaves no pcap file behind.
  std::string error;
  plugin_ = AgentBase::loadPlugin(options_.pluginPath, factoryName, &error);
  if (!plugin_.factory) throw InputError("cdpd: cannot load the plug-in: " + error);
  if (!options_.pcapPath) Privileges::doCheckRawAccess();
  doServeControl();  // before the backend: a cdpd already serving here means this one must touch nothing
  doWatchSignals();
  doMakeBackend();
  if (!options_.pcapPath) openWatch_.emplace(*backend_);
  backendInstall_.emplace(openWatch_ ? &*openWatch_ : backend_.get());
  db_.doReplace(std::move(initial));
  db_.doDropReplaced();
  doStartAgent();
  fileWatch_.emplace(loop_, clock_, file_.path(), [this] { doReload(); });
  if (script_) player_ = new ScriptPlayer(*script_, clock_, [this](Script::Step const& step) { doPlay(step); });
  if (!options_.statusAt.empty()) {
    statusAt_ = new StatusAtPrinter(options_.statusAt, clock_, [this](double t) {
      Json report = statusReport(agent_.ptr(), t);
      std::cout << statusText(report) << std::endl;
    });
  }
  if (pcapFile_) pcapFile_->doKeep();
}

void Daemon::doStartKernel() {
  std::string error;
  plugin_ = AgentBase::loadPlugin(options_.pluginPath, factoryName, &error);
  if (!plugin_.factory) throw InputError("cdpd: cannot load the plug-in: " + error);
  doServeControl();
  if (!options_.pcapPath) Privileges::doCheckRawAccess();
  doWatchSignals();
  doMakeBackend();
  backendInstall_.emplace(backend_.get());
  kernel_.emplace(loop_, db_,
                  KernelOptions{.interfaces = options_.interfaces, .management = options_.management,
                                .software = options_.software, .deviceMac = options_.deviceMac},
                  std::cerr);
  doStartAgent();
  kernel_->doFollow();
  if (pcapFile_) pcapFile_->doKeep();
}

// Before the backend, with every other descriptor start-up needs: once the pcap file is made,
// little is left to fail.
void Daemon::doWatchSignals() {
  // From here a stop or reload waits for the loop, start-up included.
  signals_.emplace(loop_, std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP},
                   [this](int signal) { handleSignal(signal); });
}

void Daemon::doMakeBackend() {
  if (options_.pcapPath) pcapFile_.emplace(*options_.pcapPath);
  backend_ = backendOf(options_, loop_);
  if (pcapFile_) pcapFile_->doNoteMade();
}

Daemon::~Daemon() {
  statusAt_ = nullptr;
  control_.reset();
  player_ = nullptr;
  agent_ = nullptr;
  kernel_.reset();
}

// Every step must fit the state the steps before it leave, before anything runs.
void Daemon::doRehearse(Json const& initial) const {
  std::vector<Json const*> patches;
  for (Script::Step const& step : script_->steps()) patches.push_back(&step.state);
  Json state = StatePatch::readBy(initial, patches);
  for (Script::Step const& step : script_->steps()) {
    StatePatch plan(state, step.state, placerOf(step), stateOptionsOf(options_));
    plan.doCommit(state);
  }
}

StatePlacer Daemon::placerOf(Script::Step const& step) const {
  return [this, &step](JsonPointer const& at, std::string_view what) {
    return script_->document().errorAt(step.statePath / at, what);
  };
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

int Daemon::run() {
  if (openWatch_ && openWatch_->opened() == 0 && openWatch_->failed() > 0) {
    unsigned const more = openWatch_->failed() - 1;
    Log::line(Log::Priority::error) << "cdpd: no interface could be opened: " << openWatch_->firstFailure()
              << (more > 0 ? " (and " + std::to_string(more) + " more)" : std::string()) << '\n';
    player_ = nullptr;
    agent_ = nullptr;
    return 1;
  }
  if (openWatch_) {
    unsigned const wanted = openWatch_->opened() + openWatch_->failed();
    std::ostream& os = Log::line(Log::Priority::info) << "cdpd: started on " << options_.statePath << ", ";
    if (wanted == 0) os << "no interface has CDP on yet\n";
    else os << "sending on " << openWatch_->opened() << " of " << wanted << " interfaces\n";
  }
  loop_.run(options_.virtualTime.value_or(Orba::Clock::never));
  if (statusAt_ && options_.virtualTime) statusAt_->doPrintUpTo(*options_.virtualTime);
  statusAt_ = nullptr;
  control_.reset();
  player_ = nullptr;
  agent_ = nullptr;
  if (summaryWriter_) summaryWriter_->doFinish(options_.virtualTime.value_or(clock_->now()));
  return 0;
}

void Daemon::handleSignal(int signal) {
  if (signal != SIGHUP) return loop_.stop();
  if (kernel_) return kernel_->doResync();
  if (fileWatch_) fileWatch_->doRetry();
  doReload();
}

void Daemon::doServeControl() {
  if (!options_.controlPath && options_.virtualTime) return;  // nobody could ask in time
  auto answer = [this] { return agent_.ptr(); };
  if (options_.controlPath) {
    control_.emplace(loop_, *options_.controlPath, answer);
    return;
  }
  std::string const path = ControlServer::defaultPath();
  try {
    ControlServer::doMakeParent(path);
    control_.emplace(loop_, path, answer);
  } catch (ControlServer::InUse const&) {
    throw;  // another cdpd here: this one must not run
  } catch (InputError const& e) {
    // A default place that cannot be used only costs the socket.
    std::cerr << e.what() << " (running without a control socket)\n";
  }
}

void Daemon::doReload() {
  // Freed once the agent has the new state and the reload is told.
  std::optional<JsonDocument> read;
  try {
    std::size_t const changes = db_.doReplace(file_.doLoad(&read));
    if (changes > 0) std::cerr << "cdpd: " << file_.path() << ": reloaded, " << changes << " changes\n";
  } catch (InputError const& e) {
    Log::line(Log::Priority::warning) << e.what() << " (reload ignored; the last good state stays)\n";
  }
  db_.doDropReplaced();
}

void Daemon::doPlay(Script::Step const& step) {
  try {
    db_.doPatch(step.state, placerOf(step));
  } catch (InputError const& e) {
    Log::line(Log::Priority::warning) << e.what() << " (step ignored)\n";
  }
}

}  // namespace host
