#pragma once
// One neighbour as the table keeps it: what its last frame said, texts cut to their bound.
#include <array>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/neighbors/CdpDecoder.h"
#include "strand/IntfId.h"

namespace host {

struct NeighborAddress {
  CdpAddress::Family family;
  U8 protocolType;
  std::string protocol;  // kept for the other families only
  std::string address;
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
  std::string software;
  std::string platform;
  std::string vtpDomain;
  std::string systemName;
  std::string systemObjectId;  // as sent (BER)
  std::string location;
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

  // The table's places for it, so that an update or removal costs no search.
  std::multimap<double, Neighbor*>::iterator expiry;
  std::list<Neighbor*>::iterator byAge;          // in the whole table
  std::list<Neighbor*>::iterator byAgeOnIntf;    // on its interface
};

}  // namespace host
