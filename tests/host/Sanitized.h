#pragma once
// Whether the tests run under the sanitizers, whose runtime needs descriptors and address space of
// its own: tests that limit either skip then.

inline bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}
