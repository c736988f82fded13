#pragma once
// Receives CDP on every interface the agent opens packet access for, through one packet socket
// of its own for all of them: the agent's own packet access stays accept-nothing.
#include <linux/filter.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/neighbors/NeighborTable.h"
#include "orba/EventLoop.h"
#include "strand/Pam.h"

namespace host {

/// Stands between the platform's packet-access manager and the backend: each packet access
/// opened (for an interface and its kernel device) joins the CDP multicast group on that device
/// for one receive socket, bound to every device, whose kernel filter lets only CDP through.
/// Frames are told apart by the device they came on; those of devices nobody opened are
/// dropped. One socket, not one per interface: the kernel makes and closes packet sockets at a
/// cost that grows with their number (at 8000 interfaces, seconds to start and minutes to stop).
/// The memberships are held by sockets that receive nothing, `perHolder` each, since the
/// kernel searches a socket's memberships in a list on every join.
/// When the packet access closes (its device gone, CDP off), the membership is left and the
/// interface's neighbours go; when it moves to a new device of the same name (deleted and made
/// again while the state file still names it), the membership moves with it and the
/// neighbours heard on the old device go. An interface that cannot be listened on is warned
/// about once per open; the agent's sending is not affected.
class NeighborListener : public Strand::PamBackend {
 public:
  static constexpr std::size_t perHolder = 256;

  NeighborListener(Strand::PamBackend& inner, Orba::EventLoop& loop, NeighborTable& table);
  ~NeighborListener() override;
  NeighborListener(NeighborListener const&) = delete;
  NeighborListener& operator=(NeighborListener const&) = delete;

  void doOpen(Listener* listener, Strand::IntfId intfId, Orba::String8 const& deviceName,
              Strand::PamSettings const& settings) override;
  void doCancel(Listener* listener, Strand::IntfId intfId) override;
  bool needsNoDevice() const override { return inner_.needsNoDevice(); }

  /// Interfaces listened on now.
  std::size_t listening() const noexcept { return ports_.size(); }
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
  class PamWatch;
  struct Port {
    int ifindex;
    std::size_t holder;  // in holders_
    Orba::Ptr<PamWatch> watch;
  };
  /// A socket that holds memberships and receives nothing.
  struct Holder {
    int fd;
    std::size_t members;
  };

  void doListen(Orba::Ptr<Strand::EthDevPam> const& pam);
  /// The receive socket, opened on first use; -1 with the reason in `why`.
  int socketFd(std::string& why);
  /// Room in the socket's receive buffer for a burst of frames from every interface.
  void doGrowBuffer();
  /// Joins the CDP group on `ifindex` through a holder with room; which one, or none with the
  /// reason in `why`.
  std::optional<std::size_t> doJoin(int ifindex, std::string& why);
  void doStop(Strand::IntfId intfId);
  void handleClosed(Strand::IntfId intfId);
  void handleDeviceRenewed(Strand::EthDevPam const& pam);
  void handleReadable();

  Strand::PamBackend& inner_;
  Orba::EventLoop& loop_;
  NeighborTable& table_;
  std::map<Listener*, Relay> relays_;
  int fd_ = -1;
  std::size_t bufferPorts_ = 0;  // the interfaces the receive buffer was last sized for
  std::map<Strand::IntfId, Port> ports_;
  std::map<int, Strand::IntfId> byIndex_;
  std::vector<Holder> holders_;
  std::set<std::size_t> withRoom_;  // holders below perHolder
  U8 buffer_[2048];  // more than the longest CDP frame (an 802.3 length of 1500)
};

}  // namespace host
