#include "strand/IntfId.h"

#include <deque>
#include <ostream>
#include <unordered_map>

namespace Strand {
namespace {

struct Names {
  std::deque<std::string> byIndex{std::string()};
  std::unordered_map<std::string_view, U32> byName{{std::string_view(), 0}};
};

Names& names() {
  static Names n;
  return n;
}

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

IntfId::IntfId(std::string_view name) {
  Names& n = names();
  if (auto it = n.byName.find(name); it != n.byName.end()) {
    index_ = it->second;
    return;
  }
  index_ = static_cast<U32>(n.byIndex.size());
  std::string const& stored = n.byIndex.emplace_back(name);
  n.byName.emplace(stored, index_);
}

std::string const& IntfId::stringValue() const noexcept { return names().byIndex[index_]; }

bool IntfId::naturalLess(std::string_view a, std::string_view b) noexcept {
  std::size_t i = 0, j = 0;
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
