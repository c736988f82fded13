#pragma once
// The neighbours heard on each interface, replaced by every frame and gone when their hold
// time runs out on the event-loop clock.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>

#include "host/neighbors/Neighbor.h"
#include "orba/Clock.h"

namespace host {

/// What one interface's frames came to.
struct NeighborCounters {
  U64 framesReceived = 0;  // CDP frames, whatever became of them
  U64 framesTaken = 0;
  U64 checksumErrors = 0;
  U64 malformed = 0;
  U64 overBound = 0;  // frames that hit a bound: a text or list cut, a neighbour pushed out
};

/// The bounds, each counted in `overBound` when hit. Texts are cut to `textMax` bytes (the key
/// too: two Device-IDs alike in their first textMax bytes are one neighbour); lists keep their
/// first entries; a new neighbour beyond either neighbour bound pushes out the one heard
/// longest ago, on its interface or in all.
struct NeighborBounds {
  std::size_t textMax = 256;
  std::size_t listMax = 8;  // addresses, management addresses, prefixes, unknown TLVs, each
  /// Bytes kept of an address, and of the protocol of a family other than IPv4 and IPv6.
  static constexpr std::size_t addressMax = NeighborAddress::maxBytes;
  std::size_t perInterfaceMax = 64;
  std::size_t totalMax = 16384;
};

class NeighborTable {
 public:
  struct Key {
    Strand::IntfId intf;
    std::string_view deviceId;
    std::string_view portId;
  };
  struct KeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(A const& a, B const& b) const noexcept {
      return std::tie(a.intf, a.deviceId, a.portId) < std::tie(b.intf, b.deviceId, b.portId);
    }
  };
  /// The key's views point into its neighbour, which stays where it is while listed.
  using Neighbors = std::map<Key, std::unique_ptr<Neighbor>, KeyLess>;

  /// Expires on `clock`; null: only what doExpire is told.
  explicit NeighborTable(Orba::Ptr<Orba::Clock const> const& clock, NeighborBounds bounds = {});
  ~NeighborTable();
  NeighborTable(NeighborTable const&) = delete;
  NeighborTable& operator=(NeighborTable const&) = delete;

  /// One frame received on `intf` at `now` (event-loop seconds). A frame that is not CDP is
  /// not counted; one with hold time 0 removes its neighbour at once.
  CdpVerdict doReceive(Strand::IntfId intf, U8 const* data, std::size_t len, double now);
  /// Removes every neighbour whose hold time has run out by `now`.
  void doExpire(double now);
  /// Forgets `intf`'s neighbours (its listener has gone); its counters stay.
  void doForget(Strand::IntfId intf);

  /// In order of interface (as people read names), Device-ID, Port-ID.
  Neighbors const& neighbors() const noexcept { return neighbors_; }
  std::size_t size() const noexcept { return neighbors_.size(); }
  std::size_t sizeOn(Strand::IntfId intf) const;
  /// Every interface a CDP frame was received on, in name order.
  std::map<Strand::IntfId, NeighborCounters> counters() const;
  /// One interface's counters; zeros when no CDP frame came on it.
  NeighborCounters countersOn(Strand::IntfId intf) const;
  NeighborBounds const& bounds() const noexcept { return bounds_; }

 private:
  /// Neighbours by when they were last heard, linked through themselves (`link` 0: in all,
  /// 1: on their interface): moving one to the newest end costs no allocation.
  struct AgeList {
    Neighbor* oldest = nullptr;
    Neighbor* newest = nullptr;
    std::size_t size = 0;
    void doAppend(Neighbor& n, int link) noexcept;
    void doUnlink(Neighbor& n, int link) noexcept;
  };
  struct Interface {
    NeighborCounters counters;
    AgeList byAge;
  };
  class ExpiryTimer;

  Neighbor& doInsert(Strand::IntfId intf, Interface& on);
  /// Whether a bound cut something.
  bool doFill(Neighbor& n, double now);
  void doRemove(Neighbor& n);
  void doArm();

  NeighborBounds const bounds_;
  Neighbors neighbors_;
  std::map<Strand::IntfId, Interface> interfaces_;
  std::multimap<double, Neighbor*> expiry_;
  AgeList byAge_;
  Orba::Ptr<ExpiryTimer> timer_;
  CdpFrame frame_;  // reused: a frame costs no allocation
};

}  // namespace host
