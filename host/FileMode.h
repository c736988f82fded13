#pragma once
// cdpd on a state file: the file read at start and again when it changes or on SIGHUP, an
// optional script of timed changes, and in real mode a count of the interfaces that opened.
#include <optional>

#include "host/DaemonMode.h"
#include "host/ServiceNotifier.h"
#include "host/PamOpenWatch.h"
#include "host/json/Json.h"
#include "host/state/FileWatch.h"
#include "host/state/Script.h"
#include "host/state/ScriptPlayer.h"
#include "host/state/StateFile.h"

namespace host {

class FileMode : public DaemonMode {
 public:
  explicit FileMode(Parts parts);

  void doPrepare() override;
  Strand::PamBackend& backendOver(Strand::PamBackend& backend) override;
  void doFill() override;
  void doFollow() override;
  std::optional<int> doCheckStarted() override;
  void doRetryFollowing() override;
  void doReload() override;
  std::string source() const override { return file_.path(); }
  std::string serviceStatus() const override { return serviceStatusOf(nullptr, openWatch_ ? &*openWatch_ : nullptr); }
  void doStop() override { player_ = nullptr; }

 private:
  /// Every step must fit the state the steps before it leave, before anything runs.
  void doCheckScript(Json const& initial) const;
  ErrorPlacer placerOf(Script::Step const& step) const;
  void doPlay(Script::Step const& step);

  Parts const parts_;
  std::optional<Script> const script_;
  StateFile file_;
  Json initial_;  // read at start, until the database holds it
  std::optional<PamOpenWatch> openWatch_;  // real mode: to stop when nothing opens
  std::optional<FileWatch> fileWatch_;
  Orba::Ptr<ScriptPlayer> player_;
};

}  // namespace host
