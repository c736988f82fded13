#pragma once
// The member map of the host's JSON objects: members in the order they were written, side by
// side in one array and found by hashing once an object is large and searched, so that parsing, checking
// and patching stay linear and a state of 10^5 interfaces is not a million small allocations.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace host {

/// The map interface nlohmann::basic_json asks of an object type. Insertion, lookup and erasure
/// are O(1) (insertion amortized); iteration is in insertion order. Like a vector, insertion
/// invalidates iterators and references; erasure does not. An erased member leaves a hole
/// (its value discarded, which no member of a parsed or built value holds) that iteration
/// skips and a later insertion reclaims once holes are half the array. Small objects are
/// searched in order and carry no index, since most objects of a state file have a handful of
/// members.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<Key const, T>>>
class JsonObjectMap {
  template <bool constant>
  class Iterator;

 public:
  using key_type = Key;
  using mapped_type = T;
  // Not `Key const`: members move when the array grows, and a const key would be copied.
  using value_type = std::pair<Key, T>;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using key_compare = std::equal_to<>;  // transparent, so that a string_view finds a member
  using allocator_type = Allocator;

  JsonObjectMap() = default;
  explicit JsonObjectMap(Allocator const&) {}
  template <class It>
  JsonObjectMap(It first, It last, Allocator const& = Allocator()) {
    insert(first, last);
  }
  JsonObjectMap(std::initializer_list<value_type> init, Allocator const& = Allocator()) {
    insert(init.begin(), init.end());
  }
  JsonObjectMap(JsonObjectMap const& other) {
    slots_.reserve(other.size());
    for (value_type const& v : other) slots_.push_back(v);
  }
  JsonObjectMap(JsonObjectMap&& other) noexcept
      : slots_(std::move(other.slots_)), index_(std::move(other.index_)), holes_(std::exchange(other.holes_, 0)) {}
  JsonObjectMap& operator=(JsonObjectMap other) noexcept {
    slots_.swap(other.slots_);
    index_.swap(other.index_);
    std::swap(holes_, other.holes_);
    return *this;
  }
  ~JsonObjectMap() = default;

  iterator begin() noexcept { return {this, liveFrom(0)}; }
  iterator end() noexcept { return {this, slots_.size()}; }
  const_iterator begin() const noexcept { return {this, liveFrom(0)}; }
  const_iterator end() const noexcept { return {this, slots_.size()}; }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  size_type size() const noexcept { return slots_.size() - holes_; }
  bool empty() const noexcept { return size() == 0; }
  size_type max_size() const noexcept { return slots_.max_size(); }

  /// Room for `n` members: a map filled in one go grows once.
  void reserve(size_type n) { slots_.reserve(n); }

  void clear() noexcept {
    index_.reset();
    slots_.clear();
    holes_ = 0;
  }

  template <class K>
  std::pair<iterator, bool> emplace(K&& key, T&& value) {
    iterator const found = find(std::string_view(key));
    if (found != end()) return {found, false};
    appendNew(Key(std::forward<K>(key)), std::move(value));
    return {iterator(this, slots_.size() - 1), true};
  }
  /// Adds a member the caller knows is new, without looking for it first.
  T& appendNew(Key key, T&& value) {
    doMakeRoom();
    value_type& added = slots_.emplace_back(std::move(key), std::move(value));
    if (index_) doIndex(slots_.size() - 1);
    return added.second;
  }
  std::pair<iterator, bool> insert(value_type const& v) { return emplace(v.first, T(v.second)); }
  std::pair<iterator, bool> insert(value_type&& v) { return emplace(std::move(v.first), std::move(v.second)); }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) emplace(first->first, T(first->second));
  }

  T& operator[](Key const& key) { return emplace(key, T{}).first->second; }
  T const& operator[](Key const& key) const { return at(key); }
  T& at(Key const& key) { return doAt(*this, key); }
  T const& at(Key const& key) const { return doAt(*this, key); }

  iterator find(std::string_view key) { return {this, doFind(key)}; }
  const_iterator find(std::string_view key) const { return {this, doFind(key)}; }
  size_type count(std::string_view key) const { return doFind(key) == slots_.size() ? 0 : 1; }

  size_type erase(std::string_view key) {
    iterator const found = find(key);
    if (found == end()) return 0;
    erase(found);
    return 1;
  }
  iterator erase(iterator pos) {
    if (index_) doUnindex(pos.at_);
    value_type& slot = slots_[pos.at_];
    slot.second = T(T::value_t::discarded);
    slot.first = Key();
    ++holes_;
    return {this, liveFrom(pos.at_ + 1)};
  }
  iterator erase(iterator first, iterator last) {
    while (first != last) first = erase(first);
    return first;
  }

  /// In order, as nlohmann::ordered_json compares.
  friend bool operator==(JsonObjectMap const& a, JsonObjectMap const& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator<(JsonObjectMap const& a, JsonObjectMap const& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  template <bool constant>
  class Iterator {
   public:
    using Map = std::conditional_t<constant, JsonObjectMap const, JsonObjectMap>;
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = typename JsonObjectMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<constant, value_type const*, value_type*>;
    using reference = std::conditional_t<constant, value_type const&, value_type&>;

    Iterator() = default;
    Iterator(Map* map, std::size_t at) : map_(map), at_(at) {}
    // NOLINTNEXTLINE(google-explicit-constructor): iterator to const_iterator, as containers allow
    operator Iterator<true>() const { return {map_, at_}; }

    reference operator*() const { return map_->slots_[at_]; }
    pointer operator->() const { return &map_->slots_[at_]; }
    Iterator& operator++() {
      at_ = map_->liveFrom(at_ + 1);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    Iterator& operator--() {
      do --at_;
      while (map_->isHole(at_));
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      --*this;
      return before;
    }
    bool operator==(Iterator const& other) const { return at_ == other.at_ && map_ == other.map_; }

   private:
    friend class JsonObjectMap;
    Map* map_ = nullptr;
    std::size_t at_ = 0;
  };

  /// Open addressing over slot numbers: each entry is a key's 32-bit hash above its slot + 1,
  /// 0 when empty. An erased member leaves the index at once, so that a member erased and put
  /// back again and again (a device that comes and goes) leaves no trail for searches to walk.
  using Index = std::vector<std::uint64_t>;
  /// Below this many members a linear search is faster than hashing and costs no memory.
  static constexpr size_type indexFrom = 12;
  /// A small object's first array: a state file's largest small object has three members.
  static constexpr size_type firstCapacity = 3;

  static std::uint32_t hashOf(std::string_view key) {
    std::size_t const h = std::hash<std::string_view>{}(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32U));
  }

  bool isHole(std::size_t at) const { return slots_[at].second.is_discarded(); }
  std::size_t liveFrom(std::size_t at) const {
    if (holes_ == 0) return at < slots_.size() ? at : slots_.size();
    while (at < slots_.size() && isHole(at)) ++at;
    return at;
  }

  /// The slot of `key`, or slots_.size().
  std::size_t doFind(std::string_view key) const {
    doIndexIfLarge();
    if (index_) {
      Index const& table = *index_;
      std::uint32_t const h = hashOf(key);
      std::size_t const mask = table.size() - 1;
      for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        std::uint64_t const e = table[i];
        if (e == 0) return slots_.size();
        std::size_t const at = static_cast<std::size_t>(e & 0xFFFFFFFFU) - 1;
        if ((e >> 32U) == h && slots_[at].first == key && !isHole(at)) return at;
      }
    }
    for (std::size_t at = 0; at < slots_.size(); ++at) {
      if (slots_[at].first == key && !isHole(at)) return at;
    }
    return slots_.size();
  }

  template <class Self>
  static auto doAt(Self& self, Key const& key) -> decltype((self.slots_[0].second)) {
    std::size_t const at = self.doFind(key);
    if (at == self.slots_.size()) throw std::out_of_range("key not found");
    return self.slots_[at].second;
  }

  /// Before an append: the first array of a small object, or the holes given back.
  void doMakeRoom() {
    if (slots_.capacity() == 0) slots_.reserve(firstCapacity);
    if (holes_ == 0 || holes_ * 2 < slots_.size() || slots_.size() < slots_.capacity()) return;
    std::erase_if(slots_, [](value_type const& v) { return v.second.is_discarded(); });
    holes_ = 0;
    index_.reset();
  }

  void doIndex(std::size_t at) {
    Index& table = *index_;
    std::uint32_t const h = hashOf(slots_[at].first);
    if ((at + 1) * 2 > table.size()) {
      // Twice the size, from the hashes the entries keep: keys are not hashed again.
      auto larger = std::make_unique<Index>(table.size() * 2, 0);
      for (std::uint64_t const e : table) {
        std::size_t const slot = static_cast<std::size_t>(e & 0xFFFFFFFFU) - 1;
        if (e != 0 && !isHole(slot)) doPlace(*larger, static_cast<std::uint32_t>(e >> 32U), slot);
      }
      index_ = std::move(larger);
    }
    doPlace(*index_, h, at);
  }

  /// Takes slot `at`'s entry out of the index, moving back the entries after it that would no
  /// longer be found past the gap (linear probing's deletion, without markers).
  void doUnindex(std::size_t at) {
    Index& table = *index_;
    std::size_t const mask = table.size() - 1;
    std::size_t i = hashOf(slots_[at].first) & mask;
    while ((table[i] & 0xFFFFFFFFU) != at + 1) i = (i + 1) & mask;
    for (std::size_t j = (i + 1) & mask; table[j] != 0; j = (j + 1) & mask) {
      std::size_t const home = static_cast<std::size_t>(table[j] >> 32U) & mask;
      if (((i - home) & mask) < ((j - home) & mask)) {
        table[i] = table[j];
        i = j;
      }
    }
    table[i] = 0;
  }

  static void doPlace(Index& table, std::uint32_t h, std::size_t at) {
    std::size_t const mask = table.size() - 1;
    std::size_t i = h & mask;
    while (table[i] != 0) i = (i + 1) & mask;
    table[i] = (std::uint64_t{h} << 32U) | (at + 1);
  }

  // On the first search, not on insertion: a map that is only built and walked (a patch, a
  // report) never pays for one.
  void doIndexIfLarge() const {
    if (index_ || slots_.size() < indexFrom) return;
    std::size_t capacity = 32;
    while (capacity < slots_.size() * 2) capacity *= 2;
    doRebuildIndex(capacity);
  }

  void doRebuildIndex(std::size_t capacity) const {
    auto table = std::make_unique<Index>(capacity, 0);
    for (std::size_t at = 0; at < slots_.size(); ++at) {
      if (!isHole(at)) doPlace(*table, hashOf(slots_[at].first), at);
    }
    index_ = std::move(table);
  }

  std::vector<value_type> slots_;
  mutable std::unique_ptr<Index> index_;
  size_type holes_ = 0;
};

}  // namespace host
