/*
 * Two exception types on standard bases, raised through out-of-line functions so that templates in
 * headers can report misuse without a throw expression of their own.
 */
#pragma once
// Errors the framework raises for misuse.
#include <stdexcept>

#include "base/Types.h"

namespace Orba {

class RangeException : public std::out_of_range {
 public:
  explicit RangeException(String8 const& what) : std::out_of_range(what) {}
};

class NameInUseException : public std::runtime_error {
 public:
  explicit NameInUseException(String8 const& what) : std::runtime_error(what) {}
};

[[noreturn]] void throwNameInUseException(String8 const& text);
[[noreturn]] void throwRangeException(String8 const& text);

}  // namespace Orba
