#pragma once
// The agent's trace facility "Cdp"; every record names the source file "CdpAgent".
#include "orba/Trace.h"

namespace Cdp::Agent {

Orba::TraceFacility& cdpTrace() noexcept;

}  // namespace Cdp::Agent

/// Traces `expr` (an `operator<<` chain) at `level`; builds nothing when the level is off.
#define CDP_TRACE(level, function, expr) \
  ORBA_TRACE(::Cdp::Agent::cdpTrace(), level, "CdpAgent", function, expr)

/// A consistency check: reports the condition text at level 0 when it fails; yields whether
/// it holds, so that the caller can carry on in the way that keeps its state true.
#define CDP_CHECK(function, cond) ORBA_CHECK(::Cdp::Agent::cdpTrace(), "CdpAgent", function, cond)

/// A consistency check whose condition text is given apart from the test that evaluates it
/// (for conditions that must not be evaluated on a null input).
#define CDP_CHECK_AS(function, holds, text)                                           \
  ([&]() -> bool {                                                                    \
    if (holds) return true;                                                           \
    ::Cdp::Agent::cdpTrace().emit(0, "CdpAgent", __LINE__, (function), (text), true); \
    return false;                                                                     \
  }())
