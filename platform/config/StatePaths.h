#pragma once
// The state-database paths the agent mounts: the one list that the agent, the host and the
// tests take them from.
#include <array>
#include <string>

namespace StatePaths {

struct StatePath {
  /// As a state file writes it.
  char const* path;
  /// Whether it is mounted under this cell ("cell/0/...").
  bool cellLocal;
  /// The type of the entity mounted there.
  char const* typeName;

  /// Where it is mounted.
  std::string mountPath() const;
  /// The entity's own name: the last segment of the path.
  std::string entityName() const;
};

inline constexpr StatePath bridgingConfig{"bridging/config", false, "Bridging::Config"};
inline constexpr StatePath allIntfStatus{"interface/status/all", false, "Interface::AllIntfStatusDir"};
inline constexpr StatePath localIntfStatus{"interface/status/local", true, "Interface::AllIntfStatusLocalDir"};
inline constexpr StatePath ethPhyIntfStatus{"interface/status/eth/phy/all", false, "Interface::AllEthPhyIntfStatusDir"};
inline constexpr StatePath ethLagIntfStatus{"interface/status/eth/lag", false, "Interface::EthLagIntfStatusDir"};
inline constexpr StatePath cdpConfig{"l2discovery/cdp/config", false, "Cdp::CdpConfig"};
inline constexpr StatePath netStatus{"sys/net/status", true, "System::NetStatus"};
inline constexpr StatePath ipStatus{"ip/status", false, "Ip::Status"};
inline constexpr StatePath entityMib{"hardware/entmib", false, "EntityMib::Status"};

/// In the order the agent mounts them.
inline constexpr std::array<StatePath const*, 9> all = {
    &bridgingConfig, &allIntfStatus, &localIntfStatus, &ethPhyIntfStatus, &ethLagIntfStatus,
    &cdpConfig,      &netStatus,     &ipStatus,        &entityMib};

}  // namespace StatePaths
