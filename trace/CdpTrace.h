#pragma once
// The agent's trace facility "Cdp"; every record names the source file "CdpAgent". A leaf of
// the agent: every one of its folders may include it, and it includes only the platform.
#include <ostream>

#include "orba/Trace.h"

namespace Cdp::Agent {

inline Orba::TraceFacility& cdpTrace() noexcept {
  static Orba::TraceFacility& facility = Orba::traceFacility("Cdp");
  return facility;
}

/// A function's signature as the compiler gives it (`__PRETTY_FUNCTION__`), printed as GCC
/// spells it: clang writes a space before `*` and `&` in parameter types, GCC does not.
struct TraceSignature {
  char const* text;
};

inline std::ostream& operator<<(std::ostream& os, TraceSignature s) {
  for (char const* c = s.text; *c; ++c) {
    if (*c == ' ' && (c[1] == '*' || c[1] == '&')) continue;
    os << *c;
  }
  return os;
}

}  // namespace Cdp::Agent

/// Traces `expr` (an `operator<<` chain) at `level`; builds nothing when the level is off.
#define CDP_TRACE(level, function, expr) \
  ORBA_TRACE(::Cdp::Agent::cdpTrace(), level, "CdpAgent", function, expr)

/// Traces entry into the enclosing function: its name, its signature, then what `...` adds
/// (an `operator<<` chain); for example "void Cdp::Agent::CdpPamSm::handleTxClock()".
#define CDP_TRACE_FUNCTION(level, ...)                                                             \
  CDP_TRACE(level, __func__,                                                                        \
            ::Cdp::Agent::TraceSignature{__PRETTY_FUNCTION__} __VA_OPT__(<<) __VA_ARGS__)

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
