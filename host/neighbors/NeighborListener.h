#pragma once
// Receives CDP on every interface the agent opens packet access for, through a packet socket
// of its own per interface: the agent's own packet access stays accept-nothing.
#include <linux/filter.h>

#include <map>
#include <set>
#include <string>

#include "host/neighbors/NeighborTable.h"
#include "orba/EventLoop.h"
#include "strand/Pam.h"

namespace host {

/// Stands between the platform's packet-access manager and the backend: each packet access
/// opened (for an interface and its kernel device) opens a receive socket on that device,
/// whose kernel filter lets only CDP through and which joins the CDP multicast group. A
/// packet access closed is noticed by the next frame on its socket, or, when its device went,
/// `recheckDelay` seconds after the error the socket then reports (the packet access closes
/// once cdpd has heard of it): the socket closes and the interface's neighbours go. An
/// interface whose socket
/// cannot be opened is warned about once per open; the agent's sending is not affected.
class NeighborListener : public Strand::PamBackend {
 public:
  static constexpr double recheckDelay = 1;

  NeighborListener(Strand::PamBackend& inner, Orba::EventLoop& loop, NeighborTable& table);
  ~NeighborListener() override;
  NeighborListener(NeighborListener const&) = delete;
  NeighborListener& operator=(NeighborListener const&) = delete;

  void doOpen(Listener* listener, Strand::IntfId intfId, Orba::String8 const& deviceName,
              Strand::PamSettings const& settings) override;
  void doCancel(Listener* listener, Strand::IntfId intfId) override;
  bool needsNoDevice() const override { return inner_.needsNoDevice(); }

  /// Interfaces listened on now.
  std::size_t listening() const noexcept { return sockets_.size(); }
  /// The kernel filter: destination 01:00:0c:cc:cc:cc, an 802.3 length, LLC AA AA 03 and SNAP
  /// 00-00-0C / 0x2000.
  static sock_fprog const& filter();

 private:
  class Relay : public Listener {
   public:
    Relay(NeighborListener& owner, Listener& listener) : owner_(owner), listener_(listener) {}
    void pamOpened(Orba::Ptr<Strand::EthDevPam> const& pam) override;
    void pamOpenFailed(Strand::IntfId intfId, Orba::String8 const& reason) override {
      listener_.pamOpenFailed(intfId, reason);
    }

   private:
    NeighborListener& owner_;
    Listener& listener_;
  };
  struct Socket {
    int fd;
    Orba::Ptr<Strand::EthDevPam const> pam;
  };

  class Recheck;
  void doListen(Orba::Ptr<Strand::EthDevPam> const& pam);
  /// Closes the sockets whose packet access has closed; true when it closed `intfId`'s.
  bool doCloseClosed(Strand::IntfId intfId);
  void doRecheck();
  void doClose(Strand::IntfId intfId);
  void handleReadable(Strand::IntfId intfId);

  Strand::PamBackend& inner_;
  Orba::EventLoop& loop_;
  NeighborTable& table_;
  std::map<Listener*, Relay> relays_;
  std::map<Strand::IntfId, Socket> sockets_;
  std::set<Strand::IntfId> suspects_;  // reported an error while their access was open
  Orba::Ptr<Recheck> recheck_;
  U8 buffer_[2048];  // more than the longest CDP frame (an 802.3 length of 1500)
};

}  // namespace host
