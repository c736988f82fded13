#pragma once
// The kernel model in the state-file form: merge patches of the entries that changed, each whole.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/json/Json.h"
#include "host/kernel/InterfaceChooser.h"
#include "host/kernel/KernelModel.h"

namespace host {

/// A MAC address in the platform's text, as a state file writes it.
std::string macText(MacBytes const& mac);

/// Publishes, for every chosen port and every member of a chosen bond or team master:
/// its Ethernet status (MAC, a member's permanent one where the kernel has one; link up or down, forwarding model bridged, or dataLink for a
/// member, which sends through its port-channel) and its kernel device, named as the
/// interface; for every chosen master: a port-channel with its members and its device; the
/// chosen ones in the CDP configuration; and the management address as "Management1" in
/// "ip/status", the name the agent's management walk takes an address from.
class KernelTranslator {
 public:
  /// `management`: the interface whose address is announced; empty: the model's default.
  KernelTranslator(KernelModel const& model, InterfaceChooser chooser, std::string management = {})
      : model_(model), chooser_(std::move(chooser)), management_(std::move(management)) {}

  /// The patches that bring what was published in line with the model for `dirty`: one, with
  /// another before it when a device was made again under a name: the removal goes first, so
  /// that the packet access on the old device is closed and one on the new device opened.
  /// Empty when nothing changed.
  std::vector<Json> patchesFor(KernelDirty const& dirty);

  /// Every name published goes into `dirty`, for a diff after a re-dump.
  void doMarkPublished(KernelDirty& dirty) const;

  InterfaceChooser const& chooser() const noexcept { return chooser_; }
  /// The management interface now, or null.
  KernelLink const* managementLink() const;
  /// The address published now (network byte order), 0 when none.
  std::uint32_t managementAddr() const noexcept { return publishedAddr_; }

 private:
  /// What was published of one name, in the entities' own terms, so that a diff compares
  /// values rather than JSON.
  struct Phy {
    MacBytes addr{};
    int linkStatus = 0;
    int forwardingModel = 0;
    bool operator==(Phy const&) const = default;
  };
  struct Lag {
    std::vector<std::string> members;  // sorted
    bool operator==(Lag const&) const = default;
  };
  struct Entries {
    int index = 0;
    std::optional<Phy> phy;
    std::optional<Lag> lag;
    bool device = false;
    bool intf = false;
    bool lagName = false;

    bool empty() const { return !phy && !lag && !device && !intf && !lagName; }
  };
  class Patch;

  Entries desired(std::string const& name) const;
  static void doDiff(std::string const& name, Entries const& before, Entries const& after, Patch& patch);

  KernelModel const& model_;
  InterfaceChooser const chooser_;
  std::string const management_;
  std::map<std::string, Entries> published_;
  std::uint32_t publishedAddr_ = 0;
};

}  // namespace host
