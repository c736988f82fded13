/*
 * Reports the process's state to systemd through sd_notify. The status callback is asked in
 * doReady() and again at the end of each loop turn, and said_ remembers the last status line so
 * that a turn end sends only a changed one. The watchdog is a clock notifiee that sets its next
 * time whenever it fires. Without NOTIFY_SOCKET at construction, neither the hook nor the watchdog
 * is set up.
 */
#include "host/ServiceNotifier.h"

#include <systemd/sd-daemon.h>

#include <cstdlib>

namespace host {

ServiceNotifier::ServiceNotifier(Orba::EventLoop& loop, std::function<std::string()> status)
    : loop_(loop), status_(std::move(status)), listening_(std::getenv("NOTIFY_SOCKET") != nullptr) {
  if (!listening_) return;
  if (loop_.clock()->mode() == Orba::Clock::Mode::real) {
    // The value is in microseconds: 30000000 gives an interval of 15 seconds.
    U64 usec = 0;
    // Twice per interval, as sd_watchdog_enabled(3) advises; the clock fires only while the loop turns.
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) watchdog_ = new Watchdog(loop_.clock(), usec / 2e6);
  }
  turnEndHook_ = loop_.turnEndHookAdd([this] { doSendStatus(); });
}

ServiceNotifier::~ServiceNotifier() {
  // The hook captures this, so it has to go before the object does.
  if (turnEndHook_) loop_.turnEndHookDel(*turnEndHook_);
  if (watchdog_) watchdog_->notifierIs(nullptr);
}

void ServiceNotifier::doReady() {
  said_ = status_();
  doSend("READY=1\nSTATUS=" + said_);
}

// said_ stays as it was, so a turn end with an unchanged status does not overwrite "reloading";
// doReady() sends the status line again whatever said_ holds.
void ServiceNotifier::doReloading() { doSend("RELOADING=1\nSTATUS=reloading"); }

void ServiceNotifier::doStopping() { doSend("STOPPING=1\nSTATUS=stopping"); }

std::string ServiceNotifier::sendingText(std::size_t sending, std::size_t chosen, std::string const& firstIdle,
                                         std::string const& why) {
  if (chosen == 0) return "no interface to announce on yet";
  std::string text = "sending on " + std::to_string(sending) + " of " + std::to_string(chosen) + " interfaces";
  if (firstIdle.empty()) return text;
  text += "; " + firstIdle + ": " + why;
  // One idle interface is already named: 2 sending of 5 leaves "(and 2 more)". The subtraction is
  // unsigned, so a caller may name an idle interface only when sending is below chosen.
  if (std::size_t const more = chosen - sending - 1; more > 0) text += " (and " + std::to_string(more) + " more)";
  return text;
}

void ServiceNotifier::doSend(std::string const& state) {
  if (listening_) sd_notify(0, state.c_str());
}

void ServiceNotifier::doSendStatus() {
  std::string now = status_();
  if (now == said_) return;
  said_ = std::move(now);
  doSend("STATUS=" + said_);
}

ServiceNotifier::Watchdog::Watchdog(Orba::Ptr<Orba::Clock const> const& clock, double interval)
    : interval_(interval) {
  notifierIs(clock);
  hasNotificationActiveIs(true);
  timeMinIs(0);
}

void ServiceNotifier::Watchdog::onTime() {
  sd_notify(0, "WATCHDOG=1");
  // Counted from now, not from the time that was due, so a late firing is not followed by a burst.
  timeMinIs(notifier()->now() + interval_);
}

std::string serviceStatusOf(KernelHost const* kernel, PamOpenWatch const* opens) {
  if (kernel) {
    KernelFeedback const& f = kernel->feedback();
    auto const [name, why] = f.firstIdle();
    return ServiceNotifier::sendingText(f.sending(), f.chosen(), name, why);
  }
  if (!opens) return "writing frames into a pcap file";  // opens nothing
  std::string const& failure = opens->firstFailure();
  // Splits at the first ": ", so "et1: no such device" gives the name "et1" and the reason "no
  // such device". Without a separator the whole text is the name and the reason stays empty.
  std::size_t const colon = failure.find(": ");
  return ServiceNotifier::sendingText(opens->opened(), opens->opened() + opens->failed(), failure.substr(0, colon),
                                      colon == std::string::npos ? std::string() : failure.substr(colon + 2));
}

}  // namespace host
