#pragma once
// The kernel's links, IPv4 addresses and IPv4 default routes as the netlink messages tell
// them, keyed so that one message costs O(log n) and names what it may have changed.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/kernel/NetlinkMessage.h"

namespace host {

struct KernelLink {
  int index = 0;
  std::string name;
  unsigned type = 0;
  unsigned flags = 0;
  MacBytes addr{};
  std::optional<MacBytes> permAddr;
  std::string kind;
  int master = 0;
  /// /sys/class/net/NAME/device exists: the device is backed by hardware. Asked only of links
  /// without a kind.
  bool hasDevice = false;

  bool isLag() const { return kind == "bond" || kind == "team"; }
  /// Administratively up (IFF_UP) and with carrier (IFF_LOWER_UP).
  bool linkUp() const;
};

/// What a batch of messages may have changed.
struct KernelDirty {
  /// Interface names whose entities or feedback may differ.
  std::set<std::string> names;
  /// The management interface or its address may differ.
  bool management = false;

  bool empty() const { return names.empty() && !management; }
};

class KernelModel {
 public:
  /// Tells whether a device of this name is backed by hardware; asked once per new name.
  using DeviceProbe = std::function<bool(std::string const& name)>;

  explicit KernelModel(DeviceProbe probe) : probe_(std::move(probe)) {}

  void doApply(NetlinkMessage const& message, KernelDirty& dirty);
  /// Every name the model holds goes into `dirty`, for a diff after a re-dump.
  void doMarkAll(KernelDirty& dirty) const;

  KernelLink const* link(int index) const;
  KernelLink const* link(std::string const& name) const;
  std::map<int, KernelLink> const& links() const noexcept { return links_; }
  /// Indexes of the links whose master is `index`, in index order.
  std::set<int> const& members(int index) const;

  /// The first IPv4 address of the link, preferring global scope; 0 when none.
  std::uint32_t addrOf(int index) const;
  /// The interface of the IPv4 default route with the lowest metric, else the lowest-indexed
  /// interface with a global IPv4 address; 0 when neither exists. The routes of a link set down
  /// or removed go with it, as in the kernel, which tells of neither.
  int managementIndex() const;

 private:
  void doApplyLink(LinkMessage const& m, KernelDirty& dirty);
  void doApplyAddr(AddrMessage const& m, KernelDirty& dirty);
  void doApplyRoute(RouteMessage const& m, KernelDirty& dirty);
  void doRemoveLink(std::map<int, KernelLink>::iterator it, KernelDirty& dirty);
  void doDropRoutes(int index, KernelDirty& dirty);
  void doMarkLink(KernelLink const& l, KernelDirty& dirty) const;

  DeviceProbe probe_;
  std::map<int, KernelLink> links_;
  std::map<std::string, int> byName_;
  std::map<int, std::set<int>> members_;
  /// Per link, its IPv4 addresses in the order the kernel gave them, with their scope.
  std::map<int, std::vector<AddrMessage>> addrs_;
  std::set<int> withGlobalAddr_;
  std::set<std::pair<std::uint32_t, int>> defaultRoutes_;  // (metric, oif)
};

}  // namespace host
