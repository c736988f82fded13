#pragma once
// Plays the platform from the live kernel: the nine entities from rtnetlink and the UTS
// names, followed as they change.
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "host/json/Json.h"
#include "host/state/StateDatabase.h"
#include "host/kernel/HostName.h"
#include "host/kernel/HostNameWatch.h"
#include "host/kernel/KernelFeedback.h"
#include "host/kernel/KernelModel.h"
#include "host/kernel/KernelTranslator.h"
#include "host/kernel/NetlinkSocket.h"
#include "orba/EventLoop.h"

namespace host {

struct KernelOptions {
  /// InterfaceChooser's patterns; empty: its default.
  std::string interfaces;
  /// The interface whose address is announced; empty: KernelModel::managementIndex().
  std::string management;
  /// Empty: the kernel's name and release ("Linux 6.1.0-18-amd64").
  std::string software;
  /// Empty: the permanent (else current) MAC of the management interface when it is chosen or
  /// has one, else of the lowest-indexed chosen interface; fixed at start, so that the device
  /// id does not move while cdpd runs.
  std::string deviceMac;
};

/// The one way a patch in the state-file form (null deletes) reaches the entities: the state
/// database's incremental path, the same that script steps and reloads take.
class StatePatcher {
 public:
  void doPatch(StateDatabase& db, Json const& patch);
};

/// Every change reaches the state database as a merge patch in the state-file form, through
/// StatePatcher alone.
class KernelHost {
 public:
  /// Reads the kernel and publishes its state into `db`. Throws InputError for bad options and
  /// std::runtime_error when the kernel cannot be read or no interface is chosen.
  KernelHost(Orba::EventLoop& loop, StateDatabase& db, KernelOptions const& options, std::ostream& out);
  ~KernelHost();
  KernelHost(KernelHost const&) = delete;
  KernelHost& operator=(KernelHost const&) = delete;

  /// Starts following the kernel and prints one line per chosen interface at the end of the
  /// loop's first turn, when the first frames have gone: the lines of 8000 ports take longer
  /// to write than the frames.
  void doFollow();
  /// Reads the kernel afresh and publishes what differs.
  void doResync();

 private:
  void handleNetlink();
  void handleHostName();
  /// The line of every chosen interface and the warnings due, once.
  void doStartReport();
  void doPublish(KernelDirty const& dirty);
  /// Once per run each: a zero MAC on a chosen interface, a 0.0.0.0 management address.
  void doWarn(KernelDirty const& dirty);
  void doApply(Json const& patch);
  /// KernelOptions::deviceMac's default.
  std::string defaultDeviceMac() const;

  Orba::EventLoop& loop_;
  StateDatabase& db_;
  StatePatcher patcher_;
  std::ostream& out_;
  KernelModel::DeviceProbe const probe_;
  NetlinkSocket events_;
  KernelModel model_;
  KernelTranslator translator_;
  KernelFeedback feedback_;
  std::string const management_;
  HostName hostName_;
  std::optional<HostNameWatch> hostNameWatch_;
  std::unique_ptr<char[]> buffer_;
  /// The turn-end hook that gives the start report after the first frames, until it has run.
  std::optional<U64> startReport_;
  bool following_ = false;
  bool warnedAddr_ = false;
  bool warnedMac_ = false;
};

}  // namespace host
