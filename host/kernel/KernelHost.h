#pragma once
// Plays the platform from the live kernel: the nine entities from rtnetlink and the UTS
// names, followed as they change.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "host/json/Json.h"
#include "host/log/Log.h"
#include "host/state/StateDatabase.h"
#include "host/kernel/HostName.h"
#include "host/kernel/HostNameWatch.h"
#include "host/kernel/KernelFeedback.h"
#include "host/kernel/KernelModel.h"
#include "host/kernel/KernelTranslator.h"
#include "host/kernel/NetlinkSource.h"
#include "orba/Clock.h"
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
  /// The translator's patches, whose entries are whole and canonical: taken without a second check.
  void doPatchWhole(StateDatabase& db, Json&& patch);
};

/// Every change reaches the state database as a merge patch in the state-file form, through
/// StatePatcher alone.
class KernelHost {
 public:
  /// Reads the kernel and publishes its state into `db`. Throws InputError for bad options and
  /// std::system_error when no netlink socket can be had; nothing chosen yet is a warning. A
  /// dump that churn keeps interrupting is said once and tried again as a failed re-read is:
  /// nothing is published of the kernel until one works, and the start follows it then.
  KernelHost(Orba::EventLoop& loop, StateDatabase& db, KernelOptions const& options, std::ostream& out);
  /// The same, reading `source` instead of the live kernel.
  KernelHost(Orba::EventLoop& loop, StateDatabase& db, KernelOptions const& options, std::ostream& out,
             std::unique_ptr<NetlinkSource> source);
  ~KernelHost();
  KernelHost(KernelHost const&) = delete;
  KernelHost& operator=(KernelHost const&) = delete;

  /// Starts following the kernel and prints one line per chosen interface at the end of the
  /// loop's first turn, when the first frames have gone: the lines of 8000 ports take longer
  /// to write than the frames.
  void doFollow();
  /// Reads the kernel afresh and publishes what differs. A read that fails (no descriptor left,
  /// a dump that changes kept interrupting) is said once and tried again after 1, 2, 4...
  /// seconds, at most a minute apart, until it works; meanwhile the last state stays.
  void doResync();
  KernelFeedback const& feedback() const noexcept { return feedback_; }
  /// A read that failed, at start or later, waits for its next try.
  bool resyncPending() const noexcept { return retry_ != nullptr; }
  /// The kernel has been read once.
  bool read() const noexcept { return read_; }

  static constexpr double retryFirst = 1;
  static constexpr double retryMax = 60;

 private:
  class RetryTimer;
  void handleNetlink();
  void handleRetryTime();
  void handleHostName();
  /// The start on the first dump that works: the warnings due, the device MAC, the entities.
  void doTakeFirstRead(std::vector<NetlinkMessage> const& dump);
  /// Says the first of a run of failed reads, and waits for the next try.
  void doRetryLater(std::system_error const& e);
  void doApplyDirty(KernelDirty const& dirty);
  /// The line of every chosen interface and the warnings due, once.
  void doStartReport();
  void doPublish(KernelDirty const& dirty);
  /// Once per run: a zero MAC on a chosen interface. The management address whenever it
  /// changes, with its interface; 0.0.0.0 as a warning.
  void doWarn(KernelDirty const& dirty);
  void doApply(Json const& patch);
  /// KernelOptions::deviceMac's default.
  std::string defaultDeviceMac() const;
  /// One warning for patterns that choose nothing, or for nothing chosen at all.
  void doWarnIdle(bool anyChosen) const;
  std::ostream& lineOf(Log::Priority priority) const;
  void doTakeFirstMac(KernelDirty const& dirty);

  Orba::EventLoop& loop_;
  StateDatabase& db_;
  StatePatcher patcher_;
  std::ostream& out_;
  std::unique_ptr<NetlinkSource> const source_;
  KernelModel::DeviceProbe const probe_;
  KernelModel model_;
  KernelTranslator translator_;
  KernelFeedback feedback_;
  std::string const management_;
  HostName hostName_;
  std::optional<HostNameWatch> hostNameWatch_;
  std::unique_ptr<char[]> buffer_;
  Orba::Ptr<RetryTimer> retry_;
  double retryPause_ = retryFirst;
  unsigned failedReads_ = 0;
  std::string const givenMac_;  // --device-mac, normalised; empty: the default
  bool read_ = false;
  /// The turn-end hook that gives the start report after the first frames, until it has run.
  std::optional<U64> startReport_;
  bool following_ = false;
  /// The management address and its interface as last said; empty for 0.0.0.0, "-" before any.
  std::string saidManagement_ = "-";
  bool warnedMac_ = false;
  bool macPending_ = false;  // nothing was chosen at start and no MAC was given
};

}  // namespace host
