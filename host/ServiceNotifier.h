#pragma once
// What the service manager is told (systemd's Type=notify): ready, reloading, stopping, one
// status line, and the watchdog's keep-alive, sent from the event loop's clock so that a loop
// that is stuck is noticed and restarted.
#include <functional>
#include <optional>
#include <string>

#include "host/kernel/KernelHost.h"
#include "host/PamOpenWatch.h"
#include "orba/Clock.h"
#include "orba/EventLoop.h"

namespace host {

class ServiceNotifier {
 public:
  /// `status` gives the status line; it is asked at the end of each loop turn and sent when
  /// it reads differently. Nothing is sent, asked or timed when no service manager listens.
  ServiceNotifier(Orba::EventLoop& loop, std::function<std::string()> status);
  ~ServiceNotifier();
  ServiceNotifier(ServiceNotifier const&) = delete;
  ServiceNotifier& operator=(ServiceNotifier const&) = delete;

  /// Start-up or a reload is done.
  void doReady();
  void doReloading();
  void doStopping();

  /// "sending on S of N interfaces", with the first that does not send and why.
  static std::string sendingText(std::size_t sending, std::size_t chosen, std::string const& firstIdle = {},
                                 std::string const& why = {});

 private:
  class Watchdog : public Orba::Clock::NotifieeConst {
   public:
    Watchdog(Orba::Ptr<Orba::Clock const> const& clock, double interval);
    void onTime() override;

   private:
    ~Watchdog() override = default;
    double const interval_;
  };

  void doSend(std::string const& state);
  void doSendStatus();

  Orba::EventLoop& loop_;
  std::function<std::string()> const status_;
  bool const listening_;
  std::optional<U64> turnEndHook_;
  std::string said_;
  Orba::Ptr<Watchdog> watchdog_;
};

/// The status line of a kernel-mode run, else of a run on a state file (what opened so far),
/// else of a run into a pcap file.
std::string serviceStatusOf(KernelHost const* kernel, PamOpenWatch const* opens);

}  // namespace host
