#pragma once
// The member map of the host's JSON objects: members in the order they were written, found by
// hashing once an object is large, so that parsing, checking and patching stay linear.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace host {

/// The map interface nlohmann::basic_json asks of an object type. Insertion, lookup and erasure
/// are O(1); iteration is in insertion order. Small objects are searched in order and carry no
/// index, since most objects of a state file have a handful of members.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<Key const, T>>>
class JsonObjectMap {
 public:
  using key_type = Key;
  using mapped_type = T;
  using value_type = std::pair<Key const, T>;
  using Container = std::list<value_type>;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using key_compare = std::equal_to<Key>;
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
  JsonObjectMap(JsonObjectMap const& other) : members_(other.members_) { doIndexIfLarge(); }
  JsonObjectMap(JsonObjectMap&& other) noexcept = default;
  JsonObjectMap& operator=(JsonObjectMap other) noexcept {
    members_.swap(other.members_);
    index_.swap(other.index_);
    return *this;
  }
  ~JsonObjectMap() = default;

  iterator begin() noexcept { return members_.begin(); }
  iterator end() noexcept { return members_.end(); }
  const_iterator begin() const noexcept { return members_.begin(); }
  const_iterator end() const noexcept { return members_.end(); }
  const_iterator cbegin() const noexcept { return members_.cbegin(); }
  const_iterator cend() const noexcept { return members_.cend(); }
  size_type size() const noexcept { return members_.size(); }
  bool empty() const noexcept { return members_.empty(); }
  size_type max_size() const noexcept { return members_.max_size(); }

  void clear() noexcept {
    index_.reset();
    members_.clear();
  }

  template <class K>
  std::pair<iterator, bool> emplace(K&& key, T&& value) {
    iterator const found = find(std::string_view(key));
    if (found != end()) return {found, false};
    members_.emplace_back(std::forward<K>(key), std::move(value));
    iterator const added = std::prev(members_.end());
    if (index_) index_->emplace(std::string_view(added->first), added);
    else doIndexIfLarge();
    return {added, true};
  }
  /// Adds a member the caller knows is new, without looking for it first.
  T& appendNew(Key key, T&& value) {
    members_.emplace_back(std::move(key), std::move(value));
    iterator const added = std::prev(members_.end());
    if (index_) index_->emplace(std::string_view(added->first), added);
    else doIndexIfLarge();
    return added->second;
  }
  std::pair<iterator, bool> insert(value_type const& v) { return emplace(v.first, T(v.second)); }
  std::pair<iterator, bool> insert(value_type&& v) { return emplace(v.first, std::move(v.second)); }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) emplace(first->first, T(first->second));
  }

  T& operator[](Key const& key) { return emplace(key, T{}).first->second; }
  T const& operator[](Key const& key) const { return at(key); }
  T& at(Key const& key) { return doAt(*this, key); }
  T const& at(Key const& key) const { return doAt(*this, key); }

  iterator find(std::string_view key) { return doFind(*this, key); }
  const_iterator find(std::string_view key) const { return doFind(*this, key); }
  size_type count(std::string_view key) const { return find(key) == end() ? 0 : 1; }

  size_type erase(std::string_view key) {
    iterator const found = find(key);
    if (found == end()) return 0;
    erase(found);
    return 1;
  }
  iterator erase(iterator pos) {
    if (index_) index_->erase(std::string_view(pos->first));
    return members_.erase(pos);
  }
  iterator erase(iterator first, iterator last) {
    while (first != last) first = erase(first);
    return first;
  }

  /// In order, as nlohmann::ordered_json compares.
  friend bool operator==(JsonObjectMap const& a, JsonObjectMap const& b) { return a.members_ == b.members_; }
  friend bool operator<(JsonObjectMap const& a, JsonObjectMap const& b) { return a.members_ < b.members_; }

 private:
  using Index = std::unordered_map<std::string_view, iterator>;
  /// Below this many members a linear search is faster than hashing and costs no memory.
  static constexpr size_type indexFrom = 16;

  template <class Self>
  static auto doFind(Self& self, std::string_view key) -> decltype(self.members_.begin()) {
    if (self.index_) {
      auto const found = self.index_->find(key);
      return found == self.index_->end() ? self.members_.end() : found->second;
    }
    for (auto it = self.members_.begin(); it != self.members_.end(); ++it) {
      if (it->first == key) return it;
    }
    return self.members_.end();
  }

  template <class Self>
  static auto doAt(Self& self, Key const& key) -> decltype((self.members_.begin()->second)) {
    auto const found = doFind(self, key);
    if (found == self.members_.end()) throw std::out_of_range("key not found");
    return found->second;
  }

  void doIndexIfLarge() {
    if (index_ || members_.size() < indexFrom) return;
    index_ = std::make_unique<Index>(members_.size() * 2);
    for (iterator it = members_.begin(); it != members_.end(); ++it) index_->emplace(std::string_view(it->first), it);
  }

  Container members_;
  std::unique_ptr<Index> index_;
};

}  // namespace host
