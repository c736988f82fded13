#pragma once
// Interface identifiers.
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "base/Types.h"

namespace Strand {

/// An interface id: the interned interface name. Ordered as people read interface names,
/// digit runs by value ("Ethernet2" before "Ethernet10").
class IntfId {
 public:
  IntfId() noexcept = default;  // the empty id
  explicit IntfId(std::string_view name);
  explicit IntfId(char const* name) : IntfId(std::string_view(name)) {}

  std::string const& stringValue() const noexcept;
  bool empty() const noexcept { return index_ == 0; }
  U32 index() const noexcept { return index_; }

  friend bool operator==(IntfId a, IntfId b) noexcept { return a.index_ == b.index_; }
  /// Compares the order labels given when the names were interned: the same order as `naturalLess`.
  friend bool operator<(IntfId a, IntfId b) noexcept {
    return a.index_ != b.index_ && labels_[a.index_] < labels_[b.index_];
  }

  static bool naturalLess(std::string_view a, std::string_view b) noexcept;

 private:
  // The order labels by index, read inline on every collection step.
  static U64 const* labels_;
  U32 index_ = 0;
};

std::ostream& operator<<(std::ostream& os, IntfId id);

}  // namespace Strand

template <>
struct std::hash<Strand::IntfId> {
  std::size_t operator()(Strand::IntfId id) const noexcept { return id.index(); }
};
