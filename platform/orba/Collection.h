#pragma once
// An ordered keyed collection whose iterators survive removal of the current member.
#include <cstddef>
#include <map>
#include <optional>

#include "orba/SmallPool.h"

namespace Orba {

/// Members `V` keyed by `K`, visited in the order of `K`'s `operator<`.
template <class K, class V>
class Collection {
  using Map = std::map<K, V, std::less<K>, SmallAllocator<std::pair<K const, V>>>;

 public:
  /// Visits members in key order. Removing any member, the current one included, while
  /// walking is allowed: the walk goes on with the next key still present. After the current
  /// member is removed only `++` may be used on the iterator.
  class IteratorConst {
   public:
    explicit operator bool() const {
      resync();
      return it_ != map_->end();
    }
    K const& key() const noexcept { return it_->first; }
    V const& value() const noexcept { return it_->second; }
    V const& operator*() const noexcept { return it_->second; }
    V const* operator->() const noexcept { return &it_->second; }
    IteratorConst& operator++() {
      resync();
      if (!onSuccessor_ && it_ != map_->end()) ++it_;
      onSuccessor_ = false;
      remember();
      return *this;
    }

   private:
    friend class Collection;
    IteratorConst(Collection const* c, typename Map::const_iterator it)
        : c_(c), map_(&c->map_), it_(it) {
      remember();
    }
    void remember() const {
      erasures_ = c_->erasures_;
      if (it_ != map_->end()) keyIs(it_->first);
    }
    // Erasures may have removed the held member: move onto its successor.
    void resync() const {
      if (erasures_ == c_->erasures_) return;
      erasures_ = c_->erasures_;
      if (onSuccessor_ || !hasKey_) {
        it_ = hasKey_ ? map_->lower_bound(key_) : map_->end();
        return;
      }
      it_ = map_->lower_bound(key_);
      if (it_ == map_->end() || key_ < it_->first) onSuccessor_ = true;
      if (it_ != map_->end()) keyIs(it_->first);
      else hasKey_ = false;
    }
    void keyIs(K const& k) const {
      key_ = k;
      hasKey_ = true;
    }
    Collection const* c_;
    Map const* map_;
    mutable typename Map::const_iterator it_;
    // The key last held, kept apart from a flag rather than in a std::optional, which GCC 12
    // sees as maybe uninitialized in optimized builds.
    mutable K key_{};
    mutable bool hasKey_ = false;
    mutable std::size_t erasures_ = 0;
    mutable bool onSuccessor_ = false;
  };

  /// The same walk from a collection that may change, with write access to the members;
  /// `take(it.key())` removes the member under it.
  class Iterator : public IteratorConst {
   public:
    V& value() const noexcept { return const_cast<V&>(IteratorConst::value()); }
    V& operator*() const noexcept { return value(); }
    V* operator->() const noexcept { return &value(); }
    Iterator& operator++() {
      IteratorConst::operator++();
      return *this;
    }

   private:
    friend class Collection;
    using IteratorConst::IteratorConst;
  };

  std::size_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }

  V const* find(K const& k) const {
    auto it = map_.find(k);
    return it == map_.end() ? nullptr : &it->second;
  }
  V* find(K const& k) {
    auto it = map_.find(k);
    return it == map_.end() ? nullptr : &it->second;
  }
  /// Inserts or replaces; returns true when the stored value changed.
  bool set(K const& k, V v) {
    auto [it, inserted] = map_.try_emplace(k, v);
    if (inserted) return true;
    if (it->second == v) return false;
    it->second = std::move(v);
    return true;
  }
  /// Removes and returns the member, if any.
  std::optional<V> take(K const& k) {
    auto it = map_.find(k);
    if (it == map_.end()) return std::nullopt;
    V v = std::move(it->second);
    map_.erase(it);
    ++erasures_;
    return v;
  }
  void clear() {
    map_.clear();
    ++erasures_;
  }
  IteratorConst iterator() const { return IteratorConst(this, map_.begin()); }
  Iterator iterator() { return Iterator(this, map_.begin()); }

 private:
  Map map_;
  std::size_t erasures_ = 0;
};

}  // namespace Orba
