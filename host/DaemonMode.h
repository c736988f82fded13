#pragma once
// What differs between the two ways cdpd runs: from a state file, or on the live kernel. The
// daemon does everything else once, in one order, and asks its mode at these points.
#include <functional>
#include <optional>
#include <string>

#include "host/Options.h"
#include "host/state/StateDatabase.h"
#include "orba/Clock.h"
#include "orba/EventLoop.h"
#include "strand/Pam.h"

namespace host {

class DaemonMode {
 public:
  /// What a mode runs on; all of it outlives the mode.
  struct Parts {
    Options const& options;
    Orba::EventLoop& loop;
    Orba::Ptr<Orba::Clock> clock;
    StateDatabase& db;
    /// Reloads through the daemon, for a mode that sees changes by itself.
    std::function<void()> reload;
  };

  virtual ~DaemonMode() = default;

  /// How the state is read: a pcap file has a device for every interface.
  static CanonicalOptions stateOptionsOf(Options const& options) {
    return {.deviceForEveryPhy = options.pcapPath.has_value()};
  }

  /// Reads and checks what was given, before anything is loaded or opened. Throws InputError.
  virtual void doPrepare() {}
  /// The backend the agent's packet access goes through, made over `backend`.
  virtual Strand::PamBackend& backendOver(Strand::PamBackend& backend) { return backend; }
  /// Fills the state database before the agent mounts it.
  virtual void doFill() = 0;
  /// The agent runs: from here the mode follows changes.
  virtual void doFollow() = 0;
  /// Says how start-up went; an exit status when there is nothing to run for.
  virtual std::optional<int> doCheckStarted() { return std::nullopt; }
  /// SIGHUP: also tries again what follows changes by itself.
  virtual void doRetryFollowing() {}
  /// Brings the state database in line with its source again. Throws what stops it; the
  /// state then stays as it was.
  virtual void doReload() = 0;
  /// One line for the service manager: what sends, and the first that does not and why.
  virtual std::string serviceStatus() const = 0;
  /// What a reload reads, as a message names it.
  virtual std::string source() const = 0;
  /// Stops feeding the agent, before it is torn down.
  virtual void doStop() {}
};

}  // namespace host
