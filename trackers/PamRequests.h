#pragma once
// Who asks for packet access on an interface: the one rule in front of the desired directory.
#include "interface/EthIntfStatus.h"
#include "interface/PamDesiredIntfDir.h"

namespace Cdp::Agent {

class CdpSm;
class EthLagIntfStatusSm;

/// The desired directory holds one entry per interface for everyone who asks, so every
/// withdrawal first makes sure that nobody else still asks. The rule in full:
///
/// - An Ethernet tracker asks for its interface while the interface's forwarding model is
///   above 3; a port-channel tracker asks for each member while the port-channel's forwarding
///   model is above 3. Either enters the entry when it asks.
/// - The Ethernet tracker no longer asking spares an entry that a port-channel tracker still
///   asks for. This is a deviation: a member commonly drops its own forwarding model on joining,
///   and keeps sending for its CDP-enabled port-channel.
/// - A port-channel tracker no longer asking for a member (the member left, the port-channel's
///   forwarding model dropped to 3 or below, or its tracker went) spares the entry when the
///   member stands on its own (CDP-enabled, its own forwarding model above 3) or when another
///   port-channel tracker asks for it. So a member that leaves one port-channel while another
///   enabled one enters it keeps sending, and so does one whose port-channel drops to 3 while
///   another enters it.
///
/// Nobody else asking is checked only for an interface that is entered, and then only against
/// the port-channels that asked for it before (`PortChannelAsks`), so a withdrawal costs no walk
/// over the port-channel trackers.
class PamRequests {
 public:
  /// Writes nothing without a `CdpSm` or without its desired directory.
  explicit PamRequests(CdpSm* sm);
  explicit operator bool() const noexcept { return dir_ != nullptr; }

  /// Whether a forwarding model asks for packet access.
  static bool asks(S32 forwardingModel) noexcept { return forwardingModel > forwardingModelThreshold; }

  /// Someone asks for `intfId`: entered.
  void ask(Strand::IntfId intfId) const;
  /// Port-channel tracker `lag` asks for member `intfId`: entered.
  void portChannelAsks(Strand::IntfId intfId, EthLagIntfStatusSm const& lag) const;
  /// The Ethernet tracker of `intfId` no longer asks.
  void ethernetWithdraws(Strand::IntfId intfId) const;
  /// Port-channel tracker `lag` no longer asks for member `intfId`, whose own Ethernet status
  /// the caller gives as `own`.
  void portChannelWithdraws(Strand::IntfId intfId, Orba::Ptr<Interface::EthIntfStatus const> const& own,
                            EthLagIntfStatusSm const& lag) const;

 private:
  static constexpr S32 forwardingModelThreshold = 3;
  bool standsOnItsOwn(Strand::IntfId intfId, Orba::Ptr<Interface::EthIntfStatus const> const& own) const;
  /// Whether a port-channel tracker other than `except` asks for entered interface `intfId`.
  bool anotherPortChannelAsks(Strand::IntfId intfId, EthLagIntfStatusSm const* except) const;

  CdpSm* const sm_;
  Interface::PamDesiredIntfDir* const dir_;
};

}  // namespace Cdp::Agent
