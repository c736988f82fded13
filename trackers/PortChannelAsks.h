#pragma once
// Which port-channels have asked for packet access on each member.
#include <set>
#include <utility>

#include "base/IntfId.h"

namespace Cdp::Agent {

/// The port-channels whose tracker asked for a member and has not withdrawn it since: the only
/// ones that can still ask for it, so that a withdrawal looks at those and not at every
/// port-channel. An entry is a candidate, not an answer; the caller checks it against the
/// tracker's status, so one left behind (a tracker re-pointed at a status without the member)
/// costs a lookup and never keeps an interface entered.
class PortChannelAsks {
 public:
  void askedIs(Strand::IntfId member, Strand::IntfId portChannel) { asks_.emplace(member, portChannel); }
  void asksDel(Strand::IntfId member, Strand::IntfId portChannel) { asks_.erase({member, portChannel}); }

  /// Whether `f(portChannel)` holds for a port-channel that asked for `member`.
  template <class F>
  bool anyOf(Strand::IntfId member, F&& f) const {
    for (auto it = asks_.lower_bound({member, Strand::IntfId()}); it != asks_.end() && it->first == member; ++it) {
      if (f(it->second)) return true;
    }
    return false;
  }
  std::size_t size() const noexcept { return asks_.size(); }

 private:
  using Ask = std::pair<Strand::IntfId, Strand::IntfId>;
  /// By index, where the empty id comes first; the order is never shown.
  struct ByIndex {
    bool operator()(Ask const& a, Ask const& b) const noexcept {
      return std::pair(a.first.index(), a.second.index()) < std::pair(b.first.index(), b.second.index());
    }
  };
  std::set<Ask, ByIndex> asks_;
};

}  // namespace Cdp::Agent
