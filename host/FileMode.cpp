/*
 * Feeds the state file to the database, whole at start and on each reload, with script steps
 * patched in between. Start-up order matters: doPrepare reads and checks into initial_, doFill
 * hands that over, and doFollow then starts the file watch and the script player. Without a pcap
 * file, backendOver puts a counter of opens in between, which doCheckStarted reads.
 */
#include "host/FileMode.h"

#include <iostream>

#include "host/json/InputError.h"
#include "host/log/Log.h"
#include "host/state/StatePatch.h"

namespace host {

namespace {

std::optional<Script> scriptOf(Options const& options) {
  if (!options.scriptPath) return std::nullopt;
  return Script::fromFile(*options.scriptPath);
}

}  // namespace

FileMode::FileMode(Parts parts)
    : parts_(std::move(parts)), script_(scriptOf(parts_.options)), file_(parts_.options.statePath) {}

void FileMode::doPrepare() {
  initial_ = file_.doLoad();
  if (script_) doCheckScript(initial_);
}

Strand::PamBackend& FileMode::backendOver(Strand::PamBackend& backend) {
  if (parts_.options.pcapPath) return backend;
  return openWatch_.emplace(backend);
}

void FileMode::doFill() {
  parts_.db.doReplace(std::move(initial_));
  parts_.db.doDropReplaced();
  initial_ = Json();
}

void FileMode::doFollow() {
  // The watch calls the daemon's reload, not doReload directly, so that a file that fails to load
  // is logged there instead of throwing into the loop.
  fileWatch_.emplace(parts_.loop, parts_.clock, file_.path(), parts_.reload);
  if (script_) {
    player_ = new ScriptPlayer(*script_, parts_.clock, [this](Script::Step const& step) { doPlay(step); });
  }
}

// With 0 opened and 3 failed, it logs the first failure "(and 2 more)" and returns 1; with 2
// opened and 1 failed, "sending on 2 of 3". None of either is no error.
std::optional<int> FileMode::doCheckStarted() {
  if (!openWatch_) return std::nullopt;
  if (openWatch_->opened() == 0 && openWatch_->failed() > 0) {
    unsigned const more = openWatch_->failed() - 1;
    Log::line(Log::Priority::error) << "cdpd: no interface could be opened: " << openWatch_->firstFailure()
                                    << (more > 0 ? " (and " + std::to_string(more) + " more)" : std::string())
                                    << '\n';
    return 1;
  }
  unsigned const wanted = openWatch_->opened() + openWatch_->failed();
  std::ostream& os = Log::line(Log::Priority::info) << "cdpd: started on " << file_.path() << ", ";
  if (wanted == 0) os << "no interface has CDP on yet\n";
  else os << "sending on " << openWatch_->opened() << " of " << wanted << " interfaces\n";
  return std::nullopt;
}

void FileMode::doRetryFollowing() {
  if (fileWatch_) fileWatch_->doRetry();
}

void FileMode::doReload() {
  // A guard, so that doDropReplaced also runs when the load or the replace throws.
  struct DropReplaced {
    StateDatabase& db;
    ~DropReplaced() { db.doDropReplaced(); }
  } const drop{parts_.db};
  // Freed once the agent has the new state and the reload is told.
  std::optional<JsonDocument> read;
  std::size_t const changes = parts_.db.doReplace(file_.doLoad(&read));
  if (changes > 0) std::cerr << "cdpd: " << file_.path() << ": reloaded, " << changes << " changes\n";
}

void FileMode::doCheckScript(Json const& initial) const {
  std::vector<Json const*> patches;
  for (Script::Step const& step : script_->steps()) patches.push_back(&step.state);
  Json state = StatePatch::readBy(initial, patches);
  // Commits go to the local copy, which leaves initial_ as read for doFill.
  for (Script::Step const& step : script_->steps()) {
    StatePatch plan(state, step.state, placerOf(step), stateOptionsOf(parts_.options));
    plan.doCommit(state);
  }
}

ErrorPlacer FileMode::placerOf(Script::Step const& step) const {
  // Holds the step by reference, so the step must outlive the placer.
  return [this, &step](JsonPointer const& at, std::string_view what) {
    return script_->document().errorAt(step.statePath / at, what);
  };
}

void FileMode::doPlay(Script::Step const& step) {
  // A step that passed the check at start can still fail here, since a reload may have changed the
  // state under it.
  try {
    parts_.db.doPatch(step.state, placerOf(step));
  } catch (InputError const& e) {
    Log::line(Log::Priority::warning) << e.what() << " (step ignored)\n";
  }
}

}  // namespace host
