#include "base/IntfId.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <ostream>
#include <set>
#include <vector>

#include "base/SmallPool.h"

namespace Strand {
namespace {

// Every interned name has a 64-bit order label; labels follow the natural order of the names, so a
// comparison is two array reads. A new name takes a label between its neighbours'; when they
// leave no room, the smallest window around it that leaves room for all is relabelled evenly
// (amortised O(log n) labels per new name; relative order, and so every ordered container, is kept).
struct ByNatural {
  std::deque<std::string> const* byIndex;
  bool operator()(U32 a, U32 b) const noexcept { return IntfId::naturalLess((*byIndex)[a], (*byIndex)[b]); }
};

using Sorted = std::set<U32, ByNatural, Orba::SmallAllocator<U32>>;

/// The index of each name, by open addressing over (hash, index) pairs: a look-up reads one
/// slot and the name itself. Index 0 (the empty name) marks a free slot and is never stored.
class ByName {
 public:
  static U32 hashOf(std::string_view name) noexcept {
    std::size_t const h = std::hash<std::string_view>()(name);
    return static_cast<U32>(h ^ (h >> 32));
  }
  U32 find(std::string_view name, U32 hash, std::deque<std::string> const& byIndex) const noexcept {
    for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
      Slot const s = slots_[i];
      if (s.index == 0) return 0;
      if (s.hash == hash && byIndex[s.index] == name) return s.index;
    }
  }
  void insert(U32 hash, U32 index) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(hash, index);
    ++used_;
  }

 private:
  struct Slot {
    U32 hash = 0;
    U32 index = 0;
  };
  std::size_t mask() const noexcept { return slots_.size() - 1; }
  void place(U32 hash, U32 index) noexcept {
    std::size_t i = hash & mask();
    while (slots_[i].index != 0) i = (i + 1) & mask();
    slots_[i] = {hash, index};
  }
  void grow() {
    std::vector<Slot> old(2 * slots_.size());
    old.swap(slots_);
    for (Slot const s : old) {
      if (s.index != 0) place(s.hash, s.index);
    }
  }
  std::vector<Slot> slots_ = std::vector<Slot>(64);
  std::size_t used_ = 0;
};

struct Names {
  std::deque<std::string> byIndex{std::string()};
  std::vector<U64> label{0};
  ByName byName;
  Sorted sorted{{0}, ByNatural{&byIndex}};  // the empty id first, label 0 for good
  Sorted::iterator lastNew = sorted.begin();
};

// Never destroyed: ids may be compared and printed during static destruction.
Names& names() {
  static Names& n = *new Names;
  return n;
}

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// An appended name keeps this much room behind it, so that names interned in rising order (the
// usual case) never relabel.
constexpr U64 appendStep = U64{1} << 32;

void labelNew(Names& n, Sorted::iterator it) {
  auto const begin = n.sorted.begin();
  U64 const lo = n.label[*std::prev(it)];
  auto next = std::next(it);
  U64 const hi = next == n.sorted.end() ? ~U64{0} : n.label[*next];
  if (hi - lo >= 2) {
    U64 const gap = hi - lo;
    n.label[*it] = lo + (next == n.sorted.end() ? std::min(gap / 2, appendStep) : gap / 2);
    return;
  }
  // The window [first, last] holds `count` names between the labels `below` and `above`.
  auto first = it, last = it;
  std::size_t count = 1;
  for (;;) {
    U64 const below = n.label[*std::prev(first)];
    auto after = std::next(last);
    U64 const above = after == n.sorted.end() ? ~U64{0} : n.label[*after];
    U64 const step = (above - below) / (count + 1);
    bool const whole = std::prev(first) == begin && after == n.sorted.end();
    if (step >= 2 * count || (whole && step >= 1)) {
      U64 l = below;
      for (auto i = first;; ++i) {
        n.label[*i] = l += step;
        if (i == last) break;
      }
      return;
    }
    for (std::size_t k = count; k > 0 && std::prev(first) != begin; --k, ++count) --first;
    for (std::size_t k = count; k > 0 && std::next(last) != n.sorted.end(); --k, ++count) ++last;
  }
}

}  // namespace

U64 const* IntfId::labels_ = nullptr;

IntfId::IntfId(std::string_view name) {
  if (name.empty()) return;
  Names& n = names();
  U32 const hash = ByName::hashOf(name);
  if ((index_ = n.byName.find(name, hash, n.byIndex)) != 0) return;
  index_ = static_cast<U32>(n.byIndex.size());
  n.byIndex.emplace_back(name);
  n.label.push_back(0);
  labels_ = n.label.data();
  n.byName.insert(hash, index_);
  // Names mostly come in rising runs: then the hint, just after the last new name, costs two
  // comparisons instead of log n.
  n.lastNew = n.sorted.insert(std::next(n.lastNew), index_);
  labelNew(n, n.lastNew);
}

std::string const& IntfId::stringValue() const noexcept { return names().byIndex[index_]; }

bool IntfId::naturalLess(std::string_view a, std::string_view b) noexcept {
  // A common prefix compares equal up to its last digit run, which may go on past it: start there.
  std::size_t const common = std::min(a.size(), b.size());
  std::size_t k = 0;
  while (k < common && a[k] == b[k]) ++k;
  while (k > 0 && isDigit(a[k - 1])) --k;
  std::size_t i = k, j = k;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t zi = i, zj = j;
      while (zi < a.size() && a[zi] == '0') ++zi;
      while (zj < b.size() && b[zj] == '0') ++zj;
      std::size_t ei = zi, ej = zj;
      while (ei < a.size() && isDigit(a[ei])) ++ei;
      while (ej < b.size() && isDigit(b[ej])) ++ej;
      if (ei - zi != ej - zj) return ei - zi < ej - zj;
      if (int c = a.substr(zi, ei - zi).compare(b.substr(zj, ej - zj)); c != 0) return c < 0;
      // Same value: fewer leading zeros first, so that distinct names never compare equal.
      if (zi - i != zj - j) return zi - i < zj - j;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

std::ostream& operator<<(std::ostream& os, IntfId id) { return os << id.stringValue(); }

}  // namespace Strand
