#pragma once
// One neighbour as the table keeps it: what its last frame said, texts cut to their bound.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/neighbors/CdpDecoder.h"
#include "base/IntfId.h"

namespace host {

/// Kept in place, no heap: an address and, for the other families, its protocol, each cut to
/// `maxBytes`.
struct NeighborAddress {
  static constexpr std::size_t maxBytes = 16;
  CdpAddress::Family family;
  U8 protocolType;
  U8 protocolLen;
  U8 addressLen;
  std::array<char, maxBytes> protocolBytes;
  std::array<char, maxBytes> addressBytes;

  std::string_view protocol() const noexcept { return {protocolBytes.data(), protocolLen}; }
  std::string_view address() const noexcept { return {addressBytes.data(), addressLen}; }
};

struct Neighbor {
  // The key: a neighbour is the pair of texts it sends, on the interface it is heard on.
  Strand::IntfId intf;
  std::string deviceId;
  std::string portId;

  std::array<U8, 6> source{};
  U8 version = 0;
  U8 holdTime = 0;
  double heardAt = 0;
  /// The texts besides the key's, one after another in `texts`: one block for them all.
  enum Text : U8 { softwareText, platformText, vtpDomainText, systemNameText, systemObjectIdText, locationText, textCount };
  std::string texts;
  std::array<U16, textCount> textEnds{};
  std::string_view text(Text t) const noexcept {
    std::size_t const begin = t == 0 ? 0 : textEnds[t - 1];
    return std::string_view(texts).substr(begin, textEnds[t] - begin);
  }
  std::string_view software() const noexcept { return text(softwareText); }
  std::string_view platform() const noexcept { return text(platformText); }
  std::string_view vtpDomain() const noexcept { return text(vtpDomainText); }
  std::string_view systemName() const noexcept { return text(systemNameText); }
  std::string_view systemObjectId() const noexcept { return text(systemObjectIdText); }  // as sent (BER)
  std::string_view location() const noexcept { return text(locationText); }
  std::optional<U8> locationType;
  std::vector<NeighborAddress> addresses;
  std::vector<NeighborAddress> managementAddresses;
  std::vector<CdpPrefix> ipPrefixes;
  std::optional<U32> capabilities;
  std::optional<U16> nativeVlan;
  std::optional<U8> duplex;
  std::optional<CdpVoiceVlan> voiceVlanReply;
  std::optional<CdpVoiceVlan> voiceVlanQuery;
  std::optional<U16> power;
  std::optional<U32> mtu;
  std::optional<U8> trustBitmap;
  std::optional<U8> untrustedCos;
  std::vector<CdpUnknownTlv> unknownTlvs;
  /// Its last frame held more than a bound keeps (a text, a list).
  bool cut = false;

  double expiresAt() const noexcept { return heardAt + holdTime; }

  // The table's places for it, so that an update or removal costs no search: its expiry, and
  // its neighbours in the order they were last heard, in all and on its interface.
  std::multimap<double, Neighbor*>::iterator expiry;
  Neighbor* older[2] = {nullptr, nullptr};
  Neighbor* newer[2] = {nullptr, nullptr};
};

}  // namespace host
