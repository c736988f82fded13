#pragma once
// An ordered keyed collection whose iterators survive removal of the current member.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "base/SmallPool.h"
#include "base/Types.h"

namespace Orba {

/// Members `V` keyed by `K`, visited in the order of `K`'s `operator<`. Stored in a B+ tree of
/// pooled nodes: a few bytes per member beside the key and value, O(log n) per change. Leaves
/// emptied by removals are dropped at once; leaves thinned by them are not merged.
template <class K, class V>
class Collection {
  struct Leaf;
  struct Inner;
  // Members per leaf and children per inner node: as many as fit a pooled block.
  static constexpr std::size_t leafCap =
      std::clamp<std::size_t>((smallPoolMax - 3 * sizeof(void*)) / (sizeof(K) + sizeof(V)), 4, 32);
  static constexpr std::size_t innerCap = 32;

  struct Node {
    bool leaf;
    U16 n = 0;  // members (leaf) or children (inner)
    explicit Node(bool isLeaf) noexcept : leaf(isLeaf) {}
  };
  struct Leaf : Node {
    Leaf() noexcept : Node(true) {}
    Leaf* prev = nullptr;
    Leaf* next = nullptr;
    K keys[leafCap];
    V vals[leafCap];
    static void* operator new(std::size_t size) { return smallAlloc(size); }
    static void operator delete(void* p, std::size_t size) noexcept { smallFree(p, size); }
  };
  // keys[i], i > 0, is at most every key under kids[i] and above every key under kids[i - 1].
  struct Inner : Node {
    Inner() noexcept : Node(false) {}
    K keys[innerCap];
    Node* kids[innerCap];
    static void* operator new(std::size_t size) { return smallAlloc(size); }
    static void operator delete(void* p, std::size_t size) noexcept { smallFree(p, size); }
  };
  struct Place {
    Leaf* leaf = nullptr;  // null: past the end
    std::size_t pos = 0;
  };

 public:
  /// Visits members in key order. Removing any member, the current one included, while
  /// walking is allowed: the walk goes on with the next key still present. Members added
  /// during the walk are visited when their keys come after the current one. After the current
  /// member is removed only `++` may be used on the iterator; a reference to a member stays
  /// valid only until the next member is added or removed (the iterator itself finds it again).
  class IteratorConst {
   public:
    explicit operator bool() const {
      resync();
      return at_.leaf != nullptr;
    }
    // Members may have moved since the last step; the current one is found again first.
    K const& key() const noexcept {
      resync();
      return at_.leaf->keys[at_.pos];
    }
    V const& value() const noexcept {
      resync();
      return at_.leaf->vals[at_.pos];
    }
    V const& operator*() const noexcept { return value(); }
    V const* operator->() const noexcept { return &value(); }
    IteratorConst& operator++() {
      resync();
      if (!onSuccessor_ && at_.leaf) at_ = Collection::successor(at_);
      onSuccessor_ = false;
      remember();
      return *this;
    }

   private:
    friend class Collection;
    IteratorConst(Collection const* c, Place at) : c_(c), at_(at) { remember(); }
    void remember() const {
      changes_ = c_->changes_;
      hasKey_ = at_.leaf != nullptr;
      if (hasKey_) key_ = at_.leaf->keys[at_.pos];
    }
    // Members moved: find the held key again, or its successor when it was removed.
    void resync() const noexcept {
      if (changes_ == c_->changes_) return;
      changes_ = c_->changes_;
      if (!hasKey_) {
        at_ = {};
        return;
      }
      at_ = c_->lowerBound(key_);
      if (onSuccessor_) return;
      if (!at_.leaf || key_ < at_.leaf->keys[at_.pos]) onSuccessor_ = true;
      if (at_.leaf) key_ = at_.leaf->keys[at_.pos];
      else hasKey_ = false;
    }
    Collection const* c_;
    mutable Place at_;
    // The key last held, kept apart from a flag rather than in a std::optional, which GCC 12
    // sees as maybe uninitialized in optimized builds.
    mutable K key_{};
    mutable bool hasKey_ = false;
    mutable U64 changes_ = 0;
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

  Collection() = default;
  Collection(Collection const& o) {
    for (auto it = o.iterator(); it; ++it) set(it.key(), it.value());
  }
  Collection& operator=(Collection const& o) {
    if (this != &o) {
      Collection copy(o);
      swap(copy);
    }
    return *this;
  }
  ~Collection() { doFree(root_); }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  /// The member's value; valid until the next member is added or removed.
  V const* find(K const& k) const {
    Place const p = lowerBound(k);
    return p.leaf && !(k < p.leaf->keys[p.pos]) ? &p.leaf->vals[p.pos] : nullptr;
  }
  V* find(K const& k) { return const_cast<V*>(std::as_const(*this).find(k)); }
  /// Inserts or replaces; returns true when the stored value changed.
  bool set(K const& k, V v) {
    if (V* const held = find(k)) {
      if (*held == v) return false;
      *held = std::move(v);
      return true;
    }
    if (!root_) root_ = first_ = new Leaf;
    if (auto split = doInsert(root_, k, v)) {
      Inner* const top = new Inner;
      top->kids[0] = root_;
      top->kids[1] = split->second;
      top->keys[0] = k;  // unused
      top->keys[1] = split->first;
      top->n = 2;
      root_ = top;
    }
    ++size_;
    ++changes_;
    return true;
  }
  /// Removes and returns the member, if any.
  std::optional<V> take(K const& k) {
    if (!find(k)) return std::nullopt;
    std::optional<V> v;
    doErase(root_, k, v);
    --size_;
    ++changes_;
    while (root_ && !root_->leaf && root_->n == 1) {
      Node* const only = static_cast<Inner*>(root_)->kids[0];
      delete static_cast<Inner*>(root_);
      root_ = only;
    }
    return v;
  }
  void clear() {
    doFree(root_);
    root_ = nullptr;
    first_ = nullptr;
    size_ = 0;
    ++changes_;
  }
  IteratorConst iterator() const { return IteratorConst(this, begin()); }
  Iterator iterator() { return Iterator(this, begin()); }

 private:
  void swap(Collection& o) noexcept {
    std::swap(root_, o.root_);
    std::swap(first_, o.first_);
    std::swap(size_, o.size_);
    ++changes_;
    ++o.changes_;
  }
  Place begin() const noexcept { return first_ && first_->n ? Place{first_, 0} : Place{}; }
  static Place successor(Place p) noexcept {
    if (++p.pos < p.leaf->n) return p;
    return p.leaf->next ? Place{p.leaf->next, 0} : Place{};
  }
  /// The child of `in` whose keys may include `k`.
  static std::size_t childOf(Inner const* in, K const& k) noexcept {
    K const* const end = in->keys + in->n;
    return static_cast<std::size_t>(std::upper_bound(in->keys + 1, end, k) - in->keys) - 1;
  }
  /// The first member whose key is not below `k`.
  Place lowerBound(K const& k) const noexcept {
    Node const* n = root_;
    if (!n) return {};
    while (!n->leaf) {
      auto const* in = static_cast<Inner const*>(n);
      n = in->kids[childOf(in, k)];
    }
    auto* leaf = const_cast<Leaf*>(static_cast<Leaf const*>(n));
    std::size_t const pos = static_cast<std::size_t>(std::lower_bound(leaf->keys, leaf->keys + leaf->n, k) - leaf->keys);
    if (pos < leaf->n) return {leaf, pos};
    // Leaves are never empty but for a lone root, so the next one starts above `k`.
    return leaf->next ? Place{leaf->next, 0} : Place{};
  }

  using Split = std::optional<std::pair<K, Node*>>;  // the new right sibling and its lowest key

  Split doInsert(Node* n, K const& k, V& v) {
    if (n->leaf) return doInsertLeaf(static_cast<Leaf*>(n), k, v);
    auto* in = static_cast<Inner*>(n);
    std::size_t const i = childOf(in, k);
    Split split = doInsert(in->kids[i], k, v);
    if (!split) return std::nullopt;
    if (in->n < innerCap) {
      doInsertKid(in, i + 1, split->first, split->second);
      return std::nullopt;
    }
    // Full: the upper half moves to a new sibling, the appended end leaves this one full.
    auto* right = new Inner;
    std::size_t const keep = i + 1 == innerCap ? innerCap : innerCap / 2;
    for (std::size_t j = keep; j < in->n; ++j) {
      right->keys[j - keep] = std::move(in->keys[j]);
      right->kids[j - keep] = in->kids[j];
    }
    right->n = static_cast<U16>(in->n - keep);
    in->n = static_cast<U16>(keep);
    if (i + 1 <= keep && keep < innerCap) doInsertKid(in, i + 1, split->first, split->second);
    else doInsertKid(right, i + 1 - keep, split->first, split->second);
    return Split(std::in_place, right->keys[0], right);
  }
  static void doInsertKid(Inner* in, std::size_t at, K const& key, Node* kid) {
    for (std::size_t j = in->n; j > at; --j) {
      in->keys[j] = std::move(in->keys[j - 1]);
      in->kids[j] = in->kids[j - 1];
    }
    in->keys[at] = key;
    in->kids[at] = kid;
    ++in->n;
  }
  Split doInsertLeaf(Leaf* leaf, K const& k, V& v) {
    std::size_t const at = static_cast<std::size_t>(std::lower_bound(leaf->keys, leaf->keys + leaf->n, k) - leaf->keys);
    if (leaf->n < leafCap) {
      doPlace(leaf, at, k, v);
      return std::nullopt;
    }
    // Full. Keys mostly arrive in rising order: past the last leaf's end a new leaf starts and
    // this one stays full; elsewhere the upper half moves over.
    auto* right = new Leaf;
    std::size_t const keep = at == leafCap && !leaf->next ? leafCap : leafCap / 2;
    for (std::size_t j = keep; j < leaf->n; ++j) {
      right->keys[j - keep] = std::move(leaf->keys[j]);
      right->vals[j - keep] = std::move(leaf->vals[j]);
      leaf->vals[j] = V();
    }
    right->n = static_cast<U16>(leaf->n - keep);
    leaf->n = static_cast<U16>(keep);
    right->next = leaf->next;
    right->prev = leaf;
    if (leaf->next) leaf->next->prev = right;
    leaf->next = right;
    if (at <= keep && at < leafCap) doPlace(leaf, at, k, v);
    else doPlace(right, at - keep, k, v);
    return Split(std::in_place, right->keys[0], right);
  }
  static void doPlace(Leaf* leaf, std::size_t at, K const& k, V& v) {
    for (std::size_t j = leaf->n; j > at; --j) {
      leaf->keys[j] = std::move(leaf->keys[j - 1]);
      leaf->vals[j] = std::move(leaf->vals[j - 1]);
    }
    leaf->keys[at] = k;
    leaf->vals[at] = std::move(v);
    ++leaf->n;
  }

  /// Removes `k` (present) under `n`; true when `n` is left empty and was freed.
  bool doErase(Node* n, K const& k, std::optional<V>& out) {
    if (n->leaf) {
      auto* leaf = static_cast<Leaf*>(n);
      std::size_t const at = static_cast<std::size_t>(std::lower_bound(leaf->keys, leaf->keys + leaf->n, k) - leaf->keys);
      out.emplace(std::move(leaf->vals[at]));
      for (std::size_t j = at + 1; j < leaf->n; ++j) {
        leaf->keys[j - 1] = std::move(leaf->keys[j]);
        leaf->vals[j - 1] = std::move(leaf->vals[j]);
      }
      --leaf->n;
      leaf->vals[leaf->n] = V();
      if (leaf->n != 0 || leaf == root_) return false;
      if (leaf->prev) leaf->prev->next = leaf->next;
      else first_ = leaf->next;
      if (leaf->next) leaf->next->prev = leaf->prev;
      delete leaf;
      return true;
    }
    auto* in = static_cast<Inner*>(n);
    std::size_t const i = childOf(in, k);
    if (!doErase(in->kids[i], k, out)) return false;
    for (std::size_t j = i + 1; j < in->n; ++j) {
      in->keys[j - 1] = std::move(in->keys[j]);
      in->kids[j - 1] = in->kids[j];
    }
    --in->n;
    if (in->n != 0) return false;
    if (in == root_) {
      // Its last leaf is gone: the collection starts again from no node.
      delete in;
      root_ = nullptr;
      first_ = nullptr;
      return false;
    }
    delete in;
    return true;
  }
  static void doFree(Node* n) noexcept {
    if (!n) return;
    if (n->leaf) {
      delete static_cast<Leaf*>(n);
      return;
    }
    auto* in = static_cast<Inner*>(n);
    for (std::size_t j = 0; j < in->n; ++j) doFree(in->kids[j]);
    delete in;
  }

  Node* root_ = nullptr;
  Leaf* first_ = nullptr;
  std::size_t size_ = 0;
  U64 changes_ = 0;  // members added or removed: iterators find their place again
};

}  // namespace Orba
