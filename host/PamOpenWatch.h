#pragma once
// Packet access as another backend gives it, with a count of what opened and what did not, so
// that cdpd can stop when no interface at all could be opened.
#include <map>
#include <string>

#include "strand/Pam.h"

namespace host {

class PamOpenWatch : public Strand::PamBackend {
 public:
  explicit PamOpenWatch(Strand::PamBackend& inner) : inner_(inner) {}

  void doOpen(Listener* listener, Strand::IntfId intfId, Orba::String8 const& deviceName,
              Strand::PamSettings const& settings) override;
  void doCancel(Listener* listener, Strand::IntfId intfId) override;
  bool needsNoDevice() const override { return inner_.needsNoDevice(); }

  unsigned opened() const noexcept { return opened_; }
  unsigned failed() const noexcept { return failed_; }
  /// "INTERFACE: REASON" of the first failure; empty when none failed.
  std::string const& firstFailure() const noexcept { return firstFailure_; }

 private:
  /// Stands between the inner backend and one listener.
  class Relay : public Listener {
   public:
    Relay(PamOpenWatch& watch, Listener& listener) : watch_(watch), listener_(listener) {}
    void pamOpened(Orba::Ptr<Strand::EthDevPam> const& pam) override;
    void pamOpenFailed(Strand::IntfId intfId, Orba::String8 const& reason) override;

   private:
    PamOpenWatch& watch_;
    Listener& listener_;
  };

  Strand::PamBackend& inner_;
  std::map<Listener*, Relay> relays_;
  unsigned opened_ = 0;
  unsigned failed_ = 0;
  std::string firstFailure_;
};

}  // namespace host
