/*
 * Keeps the neighbours heard on each interface, within bounds, until their hold time runs out.
 * doReceive decodes a frame into the shared frame_, finds or inserts the neighbour, and fills it
 * from there. Each neighbour is held in four places that must change together: the map that owns
 * it, the age list of the whole table, the age list of its interface, and the expiry queue.
 * doInsert and doRemove keep these in step. After a change to the queue, doArm sets the timer to
 * its earliest entry.
 */
#include "host/neighbors/NeighborTable.h"

#include <algorithm>

namespace host {

namespace {

/// Appends at most `max` bytes as text `t`; true when that cut `from`. Reuses the texts' room.
bool doAppend(Neighbor& n, Neighbor::Text t, std::string_view from, std::size_t max) {
  n.texts.append(from.substr(0, max));
  // The texts lie end to end in one string and only their ends are kept: 10 bytes of software and
  // 5 of platform give ends 10 and 15. The appends must therefore follow the order of the texts,
  // and the total must fit in 16 bits.
  n.textEnds[t] = static_cast<U16>(n.texts.size());
  return from.size() > max;
}

bool doAssignAddresses(std::vector<NeighborAddress>& to, std::optional<std::string_view> const& list,
                       std::size_t max) {
  // Entries are reused in place: an unchanged neighbour's frame allocates nothing.
  std::size_t kept = 0;
  bool cut = false;
  if (list) {
    forEachAddress(*list, [&](CdpAddress const& a) {
      if (kept == max) {
        cut = true;
        return;
      }
      if (kept == to.size()) to.emplace_back();
      NeighborAddress& n = to[kept++];
      n.family = a.family;
      n.protocolType = a.protocolType;
      // For IPv4 and IPv6 the family already names the protocol, so its bytes are kept only for
      // other families.
      std::string_view const protocol = a.family == CdpAddress::Family::other ? a.protocol : std::string_view();
      n.protocolLen = static_cast<U8>(std::min(protocol.size(), NeighborAddress::maxBytes));
      n.addressLen = static_cast<U8>(std::min(a.address.size(), NeighborAddress::maxBytes));
      std::copy_n(protocol.data(), n.protocolLen, n.protocolBytes.data());
      std::copy_n(a.address.data(), n.addressLen, n.addressBytes.data());
      cut = cut || protocol.size() > n.protocolLen || a.address.size() > n.addressLen;
    });
  }
  // Drops what remains of a longer earlier list, or everything when the frame has no list.
  to.resize(kept);
  return cut;
}

}  // namespace

class NeighborTable::ExpiryTimer : public Orba::Clock::NotifieeConst {
 public:
  explicit ExpiryTimer(NeighborTable* table) : table_(table) {}
  void onTime() override { table_->doExpire(notifier()->now()); }

 private:
  NeighborTable* const table_;
};

NeighborTable::NeighborTable(Orba::Ptr<Orba::Clock const> const& clock, NeighborBounds bounds) : bounds_(bounds) {
  // Without a clock there is no timer, and nothing expires by itself.
  if (!clock) return;
  timer_ = new ExpiryTimer(this);
  timer_->notifierIs(clock);
  timer_->hasNotificationActiveIs(true);
}

NeighborTable::~NeighborTable() {
  // The timer is counted and may outlive this table, to which it holds a plain pointer; detaching
  // it stops further calls.
  if (timer_) timer_->notifierIs(nullptr);
}

CdpVerdict NeighborTable::doReceive(Strand::IntfId intf, U8 const* data, std::size_t len, double now) {
  CdpVerdict const verdict = decodeCdp(data, len, frame_);
  // Returns before interfaces_ is touched, so other traffic neither creates an interface nor
  // counts as a frame.
  if (verdict == CdpVerdict::notCdp) return verdict;
  Interface& on = interfaces_[intf];
  ++on.counters.framesReceived;
  if (verdict == CdpVerdict::checksumError) ++on.counters.checksumErrors;
  if (verdict == CdpVerdict::malformed) ++on.counters.malformed;
  if (verdict != CdpVerdict::taken) return verdict;
  ++on.counters.framesTaken;
  // Cut just as doInsert cuts the stored ids; with the full text, a neighbour with a longer id
  // would not be found again. Two ids that differ only after the cut count as one.
  std::string_view const deviceId = frame_.deviceId.substr(0, bounds_.textMax);
  std::string_view const portId = frame_.portId.substr(0, bounds_.textMax);
  auto const found = neighbors_.find(Key{intf, deviceId, portId});
  // A hold time of zero withdraws the neighbour at once; for an unknown one there is nothing to
  // do.
  if (frame_.holdTime == 0) {
    if (found != neighbors_.end()) doRemove(*found->second);
    return verdict;
  }
  bool pushedOut = false;
  Neighbor* n = nullptr;
  if (found != neighbors_.end()) {
    n = found->second.get();
    // Moves the neighbour to the newest end of both lists, so that the oldest is the one not heard
    // from for longest.
    byAge_.doUnlink(*n, 0);
    byAge_.doAppend(*n, 0);
    on.byAge.doUnlink(*n, 1);
    on.byAge.doAppend(*n, 1);
  } else {
    // A full interface gives up its own oldest neighbour, so it cannot crowd out those of others.
    // Only when the interface has room but the table has none does the oldest of the whole table
    // go.
    if (on.byAge.size >= bounds_.perInterfaceMax) {
      doRemove(*on.byAge.oldest);
      pushedOut = true;
    } else if (neighbors_.size() >= bounds_.totalMax) {
      doRemove(*byAge_.oldest);
      pushedOut = true;
    }
    n = &doInsert(intf, on);
  }
  if (doFill(*n, now) || pushedOut) ++on.counters.overBound;
  // Moves the existing queue node to its new time without allocating. It has to follow doFill,
  // which sets the values expiresAt depends on.
  auto node = expiry_.extract(n->expiry);
  node.key() = n->expiresAt();
  n->expiry = expiry_.insert(std::move(node));
  doArm();
  return verdict;
}

Neighbor& NeighborTable::doInsert(Strand::IntfId intf, Interface& on) {
  auto owned = std::make_unique<Neighbor>();
  Neighbor& n = *owned;
  n.intf = intf;
  n.deviceId.assign(frame_.deviceId.substr(0, bounds_.textMax));
  n.portId.assign(frame_.portId.substr(0, bounds_.textMax));
  // The key is made from the entry's own ids. doRemove builds it again from them, so they must not
  // change while the entry is in the map.
  neighbors_.emplace(Key{intf, n.deviceId, n.portId}, std::move(owned));
  byAge_.doAppend(n, 0);
  on.byAge.doAppend(n, 1);
  // The time 0.0 only holds the place; doReceive sets the real one once the entry is filled.
  n.expiry = expiry_.emplace(0.0, &n);
  return n;
}

// Overwrites everything but the ids and the interface, so a field missing from the new frame does
// not keep its old value. Returns whether anything was cut to the bounds.
bool NeighborTable::doFill(Neighbor& n, double now) {
  CdpFrame const& f = frame_;
  std::size_t const max = bounds_.textMax;
  bool cut = f.deviceId.size() > max || f.portId.size() > max;
  n.source = f.source;
  n.version = f.version;
  n.holdTime = f.holdTime;
  n.heardAt = now;
  n.texts.clear();
  std::size_t total = 0;
  for (std::string_view t : {f.software, f.platform, f.vtpDomain, f.systemName, f.systemObjectId, f.location}) {
    total += std::min(t.size(), max);
  }
  n.texts.reserve(total);  // exactly: appending would double the block
  // The call stands to the left of the "or" so that it runs every time; the other way round, one
  // cut text would keep the later ones from being stored.
  cut = doAppend(n, Neighbor::softwareText, f.software, max) || cut;
  cut = doAppend(n, Neighbor::platformText, f.platform, max) || cut;
  cut = doAppend(n, Neighbor::vtpDomainText, f.vtpDomain, max) || cut;
  cut = doAppend(n, Neighbor::systemNameText, f.systemName, max) || cut;
  cut = doAppend(n, Neighbor::systemObjectIdText, f.systemObjectId, max) || cut;
  cut = doAppend(n, Neighbor::locationText, f.location, max) || cut;
  n.locationType = f.locationType;
  cut = doAssignAddresses(n.addresses, f.addresses, bounds_.listMax) || cut;
  cut = doAssignAddresses(n.managementAddresses, f.managementAddresses, bounds_.listMax) || cut;
  n.ipPrefixes.clear();
  if (f.ipPrefixes) {
    forEachPrefix(*f.ipPrefixes, [&](CdpPrefix const& p) {
      if (n.ipPrefixes.size() < bounds_.listMax) n.ipPrefixes.push_back(p);
      else cut = true;
    });
  }
  std::size_t const unknown = std::min(f.unknownCount, bounds_.listMax);
  n.unknownTlvs.assign(f.unknown.begin(), f.unknown.begin() + static_cast<std::ptrdiff_t>(unknown));
  // Compared with the number seen in the frame, which also covers those the decoder did not keep.
  cut = cut || f.unknownSeen > unknown;
  n.capabilities = f.capabilities;
  n.nativeVlan = f.nativeVlan;
  n.duplex = f.duplex;
  n.voiceVlanReply = f.voiceVlanReply;
  n.voiceVlanQuery = f.voiceVlanQuery;
  n.power = f.power;
  n.mtu = f.mtu;
  n.trustBitmap = f.trustBitmap;
  n.untrustedCos = f.untrustedCos;
  n.cut = cut;
  return cut;
}

// Link 0 belongs to the list of the whole table and link 1 to the list of the interface, so one
// neighbour can be in both. In an empty list the new entry becomes the oldest as well.
void NeighborTable::AgeList::doAppend(Neighbor& n, int link) noexcept {
  n.older[link] = newest;
  n.newer[link] = nullptr;
  (newest ? newest->newer[link] : oldest) = &n;
  newest = &n;
  ++size;
}

void NeighborTable::AgeList::doUnlink(Neighbor& n, int link) noexcept {
  (n.older[link] ? n.older[link]->newer[link] : oldest) = n.newer[link];
  (n.newer[link] ? n.newer[link]->older[link] : newest) = n.older[link];
  n.older[link] = n.newer[link] = nullptr;
  --size;
}

// Looks the entry up first and erases it from the map last, as its ids, links and queue position
// are all read from the entry itself.
void NeighborTable::doRemove(Neighbor& n) {
  auto const it = neighbors_.find(Key{n.intf, n.deviceId, n.portId});
  expiry_.erase(n.expiry);
  byAge_.doUnlink(n, 0);
  interfaces_[n.intf].byAge.doUnlink(n, 1);
  neighbors_.erase(it);  // frees n
}

void NeighborTable::doExpire(double now) {
  while (!expiry_.empty() && expiry_.begin()->first <= now) doRemove(*expiry_.begin()->second);
  doArm();
}

// Removes the neighbours of the interface but leaves its counters, which go on from where they
// were.
void NeighborTable::doForget(Strand::IntfId intf) {
  auto const it = interfaces_.find(intf);
  if (it == interfaces_.end()) return;
  while (it->second.byAge.oldest) doRemove(*it->second.byAge.oldest);
  doArm();
}

void NeighborTable::doArm() {
  // An empty queue sets the timer to never, so no earlier time stays armed.
  if (timer_) timer_->timeMinIs(expiry_.empty() ? Orba::Clock::never : expiry_.begin()->first);
}

// Searches instead of indexing, so that asking about an unknown interface does not add it.
std::size_t NeighborTable::sizeOn(Strand::IntfId intf) const {
  auto const it = interfaces_.find(intf);
  return it == interfaces_.end() ? 0 : it->second.byAge.size;
}

NeighborCounters NeighborTable::countersOn(Strand::IntfId intf) const {
  auto const it = interfaces_.find(intf);
  return it == interfaces_.end() ? NeighborCounters{} : it->second.counters;
}

std::map<Strand::IntfId, NeighborCounters> NeighborTable::counters() const {
  std::map<Strand::IntfId, NeighborCounters> out;
  for (auto const& [intf, on] : interfaces_) out.emplace(intf, on.counters);
  return out;
}

}  // namespace host
