#include "strand/IntfId.h"

#include <deque>
#include <ostream>
#include <unordered_map>

namespace Strand {
namespace {

/// The order key of an interned name, its first eight bytes apart for a quick first look.
struct Key {
  U64 head;
  std::string text;
};

U64 headOf(std::string const& key) noexcept {
  U64 h = 0;
  for (std::size_t i = 0; i < 8; ++i) h = h << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
  return h;
}

struct Names {
  std::deque<std::string> byIndex{std::string()};
  std::deque<Key> keys{Key{0, std::string()}};
  std::unordered_map<std::string_view, U32> byName{{std::string_view(), 0}};
};

Names& names() {
  static Names n;
  return n;
}

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

void putU32(std::string& out, std::size_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift & 0xFF));
}

}  // namespace

IntfId::IntfId(std::string_view name) {
  Names& n = names();
  if (auto it = n.byName.find(name); it != n.byName.end()) {
    index_ = it->second;
    return;
  }
  index_ = static_cast<U32>(n.byIndex.size());
  std::string const& stored = n.byIndex.emplace_back(name);
  std::string key = orderKeyOf(stored);
  U64 const head = headOf(key);
  n.keys.push_back(Key{head, std::move(key)});
  n.byName.emplace(stored, index_);
}

// A digit run becomes '0' (which sorts against every other byte as any digit does), the
// count of its significant digits, those digits and the count of its leading zeros; every
// other byte stays. Byte order of the keys then follows the run-by-run rules of naturalLess.
std::string IntfId::orderKeyOf(std::string_view name) {
  std::string key;
  key.reserve(name.size() + 8);
  for (std::size_t i = 0; i < name.size();) {
    if (!isDigit(name[i])) {
      key.push_back(name[i++]);
      continue;
    }
    std::size_t z = i;
    while (z < name.size() && name[z] == '0') ++z;
    std::size_t e = z;
    while (e < name.size() && isDigit(name[e])) ++e;
    key.push_back('0');
    putU32(key, e - z);
    key.append(name.substr(z, e - z));
    putU32(key, z - i);
    i = e;
  }
  return key;
}

bool IntfId::orderLess(U32 a, U32 b) noexcept {
  Names const& n = names();
  Key const& x = n.keys[a];
  Key const& y = n.keys[b];
  if (x.head != y.head) return x.head < y.head;
  return x.text < y.text;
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
