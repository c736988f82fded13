#include "host/kernel/KernelHost.h"

#include <linux/if_arp.h>
#include <sys/utsname.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <iostream>

#include "host/state/CanonicalState.h"
#include "host/json/InputError.h"
#include "host/kernel/InterfaceName.h"
#include "host/kernel/KernelNetlink.h"
#include "host/kernel/NetlinkParser.h"
#include "host/log/Log.h"
#include "base/EthAddr.h"
#include "base/IpAddr.h"

namespace host {

namespace {

constexpr std::size_t bufferSize = 1 << 16;
constexpr int maxReadsPerTurn = 256;
constexpr char zeroMac[] = "00:00:00:00:00:00";

std::string kernelSoftware() {
  utsname u{};
  uname(&u);
  return std::string(u.sysname) + " " + u.release;
}

Json netStatusOf(HostName const& name) {
  return {{"hostname", name.hostname}, {"domainName", name.domainName}};
}

InputError kernelStateError(JsonPointer const& at, std::string_view what) {
  return InputError("kernel state at " + at.to_string() + ": " + std::string(what));
}

}  // namespace

void StatePatcher::doPatch(StateDatabase& db, Json const& patch) { db.doPatch(patch, kernelStateError, nullptr); }

void StatePatcher::doPatchWhole(StateDatabase& db, Json&& patch) { db.doPatchWhole(std::move(patch), kernelStateError); }

/// Calls its owner back when the pause before the next re-read is over.
class KernelHost::RetryTimer : public Orba::Clock::NotifieeConst {
 public:
  RetryTimer(Orba::Ptr<Orba::Clock const> const& clock, KernelHost* owner) : owner_(owner) {
    notifierIs(clock);
    hasNotificationActiveIs(true);
  }
  void onTime() override {
    if (owner_) owner_->handleRetryTime();
  }
  void doCancel() {
    owner_ = nullptr;
    timeMinIs(Orba::Clock::never);
  }

 private:
  ~RetryTimer() override = default;
  KernelHost* owner_;
};

namespace {

std::string deviceMacOf(KernelOptions const& options) {
  if (options.deviceMac.empty()) return {};
  auto const parsed = Strand::EthAddr::parse(options.deviceMac);
  if (!parsed) {
    throw InputError("--device-mac: bad MAC address \"" + options.deviceMac +
                     "\"; expected six hexadecimal pairs such as 00:11:22:33:44:55");
  }
  return parsed->stringValue();
}

/// Churn passes; anything else at start (no descriptor, no permission) is for the user to mend.
bool passes(std::system_error const& e) { return e.code() == std::errc::resource_unavailable_try_again; }

[[noreturn]] void doThrowAtStart(std::system_error const& e) {
  // what() already ends in the code's message, which the new error adds again.
  std::string what = e.what();
  std::string const message = ": " + e.code().message();
  if (what.ends_with(message)) what.resize(what.size() - message.size());
  throw std::system_error(e.code(), "cannot read the kernel: " + what);
}

std::unique_ptr<NetlinkSource> liveKernel() {
  try {
    return std::make_unique<KernelNetlink>();
  } catch (std::system_error const& e) {
    doThrowAtStart(e);
  }
}

}  // namespace

KernelHost::KernelHost(Orba::EventLoop& loop, StateDatabase& db, KernelOptions const& options, std::ostream& out)
    : KernelHost(loop, db, options, out, liveKernel()) {}

KernelHost::KernelHost(Orba::EventLoop& loop, StateDatabase& db, KernelOptions const& options, std::ostream& out,
                       std::unique_ptr<NetlinkSource> source)
    : loop_(loop),
      db_(db),
      out_(out),
      source_(std::move(source)),
      probe_([this](std::string const& name) { return source_->hasDevice(name); }),
      model_(probe_),
      translator_(model_, InterfaceChooser(options.interfaces), options.management),
      feedback_(model_, translator_.chooser(), out),
      management_(options.management),
      hostName_(HostName::current()),
      buffer_(new char[bufferSize]),
      givenMac_(deviceMacOf(options)) {
  std::vector<NetlinkMessage> dump;
  bool read = true;
  try {
    dump = source_->doDump();
  } catch (std::system_error const& e) {
    if (!passes(e)) doThrowAtStart(e);
    read = false;
    doRetryLater(e);
  }
  std::string const software = options.software.empty() ? kernelSoftware() : options.software;
  doApply({{"sys/net/status", netStatusOf(hostName_)}, {"hardware/entmib", {{"fixedSystem", {{"softwareRev", software}}}}}});
  if (read) {
    doTakeFirstRead(dump);
  } else {
    doApply({{"bridging/config", {{"bridgeMacAddr", givenMac_.empty() ? zeroMac : givenMac_}}}});
  }
}

void KernelHost::doTakeFirstRead(std::vector<NetlinkMessage> const& dump) {
  read_ = true;
  KernelDirty dirty;
  for (NetlinkMessage const& m : dump) model_.doApply(m, dirty);
  bool any = false;
  for (auto const& [index, link] : model_.links()) any = any || translator_.chooser().chosen(link);
  if (!any) {
    model_.doMarkAll(dirty);
    feedback_.doReport(dirty);  // the warnings for those the patterns named and that are left out
  }
  doWarnIdle(any);
  std::string const mac = givenMac_.empty() ? defaultDeviceMac() : givenMac_;
  macPending_ = !any && mac == zeroMac && givenMac_.empty();
  if (mac == zeroMac && !macPending_) {
    lineOf(Log::Priority::warning)
        << "cdpd: warning: the device MAC is 00:00:00:00:00:00 (--device-mac MAC sets one)\n";
    warnedMac_ = true;
  }
  doApply({{"bridging/config", {{"bridgeMacAddr", mac}}}});
  doApplyDirty(dirty);
  // A start that waited for its read reports as one that did not, after the frames go.
  if (following_) startReport_ = loop_.turnEndHookAdd([this] { doStartReport(); });
}

// A service may start before its devices: what is not there yet is said once, and sent on
// when it appears.
void KernelHost::doWarnIdle(bool anyChosen) const {
  std::vector<std::string> const idle = translator_.chooser().idlePatterns(model_.links());
  if (anyChosen && idle.empty()) return;
  std::ostream& os = lineOf(Log::Priority::warning) << "cdpd: warning: ";
  if (idle.empty()) {
    os << "no interface to announce on yet: none is a hardware Ethernet port or a bond or team master"
          " (--interfaces PATTERNS chooses others)";
  } else {
    os << "--interfaces: nothing matches ";
    for (std::size_t i = 0; i < idle.size(); ++i) os << (i > 0 ? ", " : "") << idle[i];
    os << " yet" << (anyChosen ? "" : " (no interface to announce on)");
  }
  os << "; sending as soon as one appears\n";
}

// A host that writes to standard error writes through the log, which gives each line its
// priority; one given another stream (a test) writes there.
std::ostream& KernelHost::lineOf(Log::Priority priority) const {
  return &out_ == &std::cerr ? Log::line(priority) : out_;
}

KernelHost::~KernelHost() {
  if (retry_) retry_->doCancel();
  if (startReport_) loop_.turnEndHookDel(*startReport_);
  if (following_) loop_.fdWatchDel(source_->fd());
}

std::string KernelHost::defaultDeviceMac() const {
  auto const macOf = [](KernelLink const& l) { return macText(l.permAddr.value_or(l.addr)); };
  if (KernelLink const* m = translator_.managementLink(); m && m->type == ARPHRD_ETHER) return macOf(*m);
  for (auto const& [index, link] : model_.links()) {
    if (translator_.chooser().chosen(link)) return macOf(link);
  }
  return zeroMac;
}

void KernelHost::doFollow() {
  loop_.fdWatchIs(source_->fd(), [this] { handleNetlink(); });
  following_ = true;
  if (read_) startReport_ = loop_.turnEndHookAdd([this] { doStartReport(); });
  try {
    hostNameWatch_.emplace(loop_, [this] { handleHostName(); });
  } catch (std::system_error const& e) {
    lineOf(Log::Priority::warning) << "cdpd: warning: not following host name changes (" << e.what() << ")\n";
  }
}

void KernelHost::doStartReport() {
  if (!startReport_) return;
  loop_.turnEndHookDel(*startReport_);
  startReport_.reset();
  KernelDirty all;
  model_.doMarkAll(all);
  feedback_.doReport(all);
  doWarn(all);
}

void KernelHost::handleNetlink() {
  KernelDirty dirty;
  // Bounded, so that a storm of changes still lets the clock run; the rest comes next turn.
  for (int reads = 0; reads < maxReadsPerTurn; ++reads) {
    ssize_t const n = source_->doReceive(buffer_.get(), bufferSize);
    if (!read_) {
      // The read to come holds all of it.
      if (n == 0) break;
      continue;
    }
    if (n == -ENOBUFS) {
      // What is still queued is older than the loss, and the newest changes may be among the
      // lost: drop the queue, then read the kernel afresh.
      while (source_->doReceive(buffer_.get(), bufferSize) != 0) {
      }
      doPublish(dirty);  // what came before the loss, told before it
      lineOf(Log::Priority::warning)
          << "cdpd: kernel messages were lost (netlink buffer overrun); reading the kernel afresh\n";
      doResync();
      return;
    }
    if (n == 0) break;
    NetlinkBatch const batch = parseNetlink(buffer_.get(), static_cast<std::size_t>(n));
    for (NetlinkMessage const& m : batch.messages) model_.doApply(m, dirty);
  }
  doPublish(dirty);
}

void KernelHost::doResync() {
  std::vector<NetlinkMessage> dump;
  try {
    dump = source_->doDump();
  } catch (std::system_error const& e) {
    doRetryLater(e);
    return;
  }
  if (retry_) {
    out_ << "cdpd: read the kernel" << (read_ ? " afresh" : "") << " after " << failedReads_
         << (failedReads_ == 1 ? " failure" : " failures") << '\n';
    retry_->doCancel();
    retry_ = nullptr;
  }
  failedReads_ = 0;
  retryPause_ = retryFirst;
  if (!read_) {
    doTakeFirstRead(dump);
    handleHostName();
    return;
  }
  KernelDirty dirty;
  model_.doMarkAll(dirty);  // for the feedback of names no longer published
  translator_.doMarkPublished(dirty);
  model_ = KernelModel(probe_);
  for (NetlinkMessage const& m : dump) model_.doApply(m, dirty);
  doPublish(dirty);
  handleHostName();
}

// Churn or a descriptor limit passes; what was read last stays meanwhile, or nothing yet.
void KernelHost::doRetryLater(std::system_error const& e) {
  if (failedReads_++ == 0) {
    lineOf(Log::Priority::warning) << "cdpd: warning: cannot read the kernel" << (read_ ? " afresh" : "") << " (" << e.what()
                                   << (read_ ? "); the last state stays" : "); nothing is announced until it can be read")
                                   << ", trying again in " << retryPause_ << " s" << std::endl;
  }
  if (!retry_) {
    retry_ = new RetryTimer(loop_.clock(), this);
    retry_->timeMinIs(loop_.clock()->now() + retryPause_);
  }
}

void KernelHost::handleRetryTime() {
  retryPause_ = std::min(retryPause_ * 2, retryMax);
  retry_->timeMinIs(loop_.clock()->now() + retryPause_);
  doResync();
}

void KernelHost::handleHostName() {
  HostName const now = HostName::current();
  if (now == hostName_) return;
  // One patch: the state database applies the domain before the host name it is read with; a
  // change of the domain alone shows at the next change of the host name.
  doApply({{"sys/net/status", {{"hostname", now.hostname}, {"domainName", now.domainName}}}});
  hostName_ = now;
  out_ << "cdpd: host name " << now.hostname << (now.domainName.empty() ? "" : ".") << now.domainName << '\n';
}

void KernelHost::doApplyDirty(KernelDirty const& dirty) {
  if (dirty.empty()) return;
  for (Json& patch : translator_.patchesFor(dirty)) patcher_.doPatchWhole(db_, std::move(patch));
  if (macPending_) doTakeFirstMac(dirty);
}

void KernelHost::doPublish(KernelDirty const& dirty) {
  if (dirty.empty()) return;
  doApplyDirty(dirty);
  if (!following_) return;
  doStartReport();  // the start lines come before those of any change
  feedback_.doReport(dirty);
  doWarn(dirty);
}

void KernelHost::doWarn(KernelDirty const& dirty) {
  if (!warnedMac_) {
    for (std::string const& name : dirty.names) {
      KernelLink const* l = model_.link(name);
      if (!l || !translator_.chooser().chosen(*l) || l->addr != MacBytes{}) continue;
      lineOf(Log::Priority::warning) << "cdpd: warning: " << escapedName(name)
                                        << " has the MAC 00:00:00:00:00:00, which its frames carry as source\n";
      warnedMac_ = true;
      break;
    }
  }
  if (dirty.management) {
    KernelLink const* l = translator_.managementLink();
    std::uint32_t const addr = translator_.managementAddr();
    std::string said = addr == 0 ? std::string() : Strand::IpAddr::fromNetwork(addr).stringValue() + " (" + (l ? escapedName(l->name) : "?") + ")";
    if (said != saidManagement_) {
      if (addr != 0) {
        out_ << "cdpd: management address " << said << '\n';
      } else {
        lineOf(Log::Priority::warning) << "cdpd: warning: no management address: frames carry 0.0.0.0 ("
             << (management_.empty() ? "--management IFACE names the interface"
                                     : "--management " + management_ + (model_.link(management_) ? " has no IPv4 address" : " does not exist"))
             << ")\n";
      }
      saidManagement_ = std::move(said);
    }
  }
  out_.flush();
}

// Started with nothing chosen: the device id is the first chosen interface's, once there is one.
void KernelHost::doTakeFirstMac(KernelDirty const& dirty) {
  for (std::string const& name : dirty.names) {
    KernelLink const* l = model_.link(name);
    if (!l || !translator_.chooser().chosen(*l)) continue;
    macPending_ = false;
    doApply({{"bridging/config", {{"bridgeMacAddr", defaultDeviceMac()}}}});
    return;
  }
}

void KernelHost::doApply(Json const& patch) { patcher_.doPatch(db_, patch); }

}  // namespace host
