#pragma once
// Building CDP version 2 frames into packets, and reading one back.
// Texts over budget are cut from the end: the software text first, then the system name, and
// the Port-ID only when nothing else is left; the Device-ID (17 bytes) is never cut. A cut
// never splits a UTF-8 character, so a frame may end up to 3 bytes short of its budget.
#include <cstddef>
#include <optional>
#include <string>

#include "base/Types.h"
#include "base/EthAddr.h"
#include "base/IpAddr.h"
#include "strand/Pkt.h"

namespace Cdp::Agent {

/// The Device-ID, Port-ID, Software and System name texts together fit in this many bytes,
/// so that a frame fits its 512-byte reservation.
inline constexpr std::size_t cdpTextBudget = 443;

/// Writes a TLV of `value` up to its NUL, without terminator; advances `cursor` past it.
/// REQUIRES: room for 4 + strlen(value) bytes.
void encodeTLV(U16 type, const char* value, char*& cursor);

/// Writes the 17-byte Management address TLV holding one IPv4 address; advances `cursor`.
/// REQUIRES: room for 17 bytes.
void encodeIP(Strand::IpAddr address, char*& cursor);

/// What one frame says, read in TLV order while it is built.
class CdpFrameSource {
 public:
  virtual Strand::EthAddr const& srcAddr() = 0;     // the interface's MAC
  virtual Strand::EthAddr const& deviceAddr() = 0;  // bridge MAC; its text is the Device-ID
  virtual std::string const& portId() = 0;          // interface name
  virtual std::string const& softwareVersion() = 0; // called just before the Software TLV; may refresh itself
  virtual std::string const& hostName() = 0;
  virtual Strand::IpAddr managementAddr() = 0;      // called just before the Management TLV

 protected:
  ~CdpFrameSource() = default;
};

/// The checksum of the CDP part (`length` bytes from the CDP header), in host order; 0 when
/// the bytes hold a checksum that verifies. Not quite RFC 1071: CDP devices add an odd last
/// byte v as the low byte of a word, sign-extended less one when v >= 0x80, and reject
/// frames summed otherwise.
U16 cdpChecksum(void const* cdp, std::size_t length) noexcept;

/// Builds one frame into `pkt` (fresh and empty); returns L, the length of the CDP part.
/// Each text is used before the next one is asked for, so a source may reuse one buffer.
/// Texts end at their first NUL. Returns 0, leaving `pkt` empty, when it has no room.
U16 doBuildCdpFrame(Strand::Pkt& pkt, CdpFrameSource& source);

/// A source of fixed values.
struct CdpFrameFields final : CdpFrameSource {
  Strand::EthAddr src;
  Strand::EthAddr device;
  std::string port;
  std::string software;
  std::string host;
  Strand::IpAddr management;

  Strand::EthAddr const& srcAddr() override { return src; }
  Strand::EthAddr const& deviceAddr() override { return device; }
  std::string const& portId() override { return port; }
  std::string const& softwareVersion() override { return software; }
  std::string const& hostName() override { return host; }
  Strand::IpAddr managementAddr() override { return management; }
};

/// What a received CDP frame says; texts absent from the frame are empty.
struct CdpFrameSummary {
  Strand::EthAddr srcAddr;
  U8 version = 0;
  U8 ttl = 0;
  U16 checksum = 0;     // as sent
  bool checksumValid = false;  // `cdpChecksum` over the CDP part verifies
  std::string deviceId;
  std::string portId;
  std::string softwareVersion;
  std::string platform;
  std::string hostName;
  std::optional<Strand::IpAddr> managementAddr;  // the first IPv4 address listed
};

/// Reads an Ethernet frame; empty when it is not a well-formed CDP frame.
std::optional<CdpFrameSummary> decodeCdpFrame(const U8* frame, std::size_t len);

}  // namespace Cdp::Agent
