#pragma once
// Where a text may be cut without splitting a UTF-8 sequence.
#include <cstddef>

namespace Cdp::Agent {

/// The largest cut at or below `end` that does not leave the first bytes of a UTF-8 sequence
/// behind: `end` itself unless it falls inside one, then that sequence's lead byte. Bytes that
/// are not UTF-8 are cut where they fall.
/// REQUIRES: `text` holds more than `end` bytes.
std::size_t characterCut(char const* text, std::size_t end) noexcept;

}  // namespace Cdp::Agent
