#include "host/Daemon.h"

#include <iostream>
#include <stdexcept>
#include <system_error>

#include "host/InputError.h"
#include "host/StatePatch.h"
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
  backend_ = backendOf(options_, loop_);
  backendInstall_.emplace(backend_.get());
  // From here a stop or reload waits for the loop, start-up included.
  signals_.emplace(loop_, std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP},
                   [this](int signal) { handleSignal(signal); });
  db_.doReplace(std::move(initial));
  doStartAgent();
  try {
    fileWatch_.emplace(loop_, file_.path(), [this] { doReload(); });
  } catch (std::system_error const& e) {
    std::cerr << "cdpd: not watching for changes (" << e.what() << "); SIGHUP still reloads\n";
  }
  if (script_) player_ = new ScriptPlayer(*script_, clock_, [this](Script::Step const& step) { doPlay(step); });
}

void Daemon::doStartKernel() {
  std::string error;
  plugin_ = AgentBase::loadPlugin(options_.pluginPath, factoryName, &error);
  if (!plugin_.factory) throw InputError("cdpd: cannot load the plug-in: " + error);
  if (!options_.pcapPath) KernelHost::doCheckRawAccess();
  backend_ = backendOf(options_, loop_);
  backendInstall_.emplace(backend_.get());
  signals_.emplace(loop_, std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP},
                   [this](int signal) { handleSignal(signal); });
  kernel_.emplace(loop_, db_,
                  KernelOptions{.interfaces = options_.interfaces, .management = options_.management,
                                .software = options_.software, .deviceMac = options_.deviceMac},
                  std::cerr);
  doStartAgent();
  kernel_->doFollow();
}

Daemon::~Daemon() {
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
  if (options_.summary && pcap) {
    summary_.emplace(std::cout);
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
  loop_.run(options_.virtualTime.value_or(Orba::Clock::never));
  player_ = nullptr;
  agent_ = nullptr;
  return 0;
}

void Daemon::handleSignal(int signal) {
  if (signal == SIGHUP) kernel_ ? kernel_->doResync() : doReload();
  else loop_.stop();
}

void Daemon::doReload() {
  try {
    std::size_t const changes = db_.doReplace(file_.doLoad()).size();
    if (changes > 0) std::cerr << "cdpd: " << file_.path() << ": reloaded, " << changes << " changes\n";
  } catch (InputError const& e) {
    std::cerr << e.what() << " (reload ignored; the last good state stays)\n";
  }
}

void Daemon::doPlay(Script::Step const& step) {
  try {
    db_.doPatch(step.state, placerOf(step));
  } catch (InputError const& e) {
    std::cerr << e.what() << " (step ignored)\n";
  }
}

}  // namespace host
