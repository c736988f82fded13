/*
 * The count lives in the object, so separate `Ptr`s made from one raw pointer share it. Each
 * non-empty `Ptr` holds one reference, and the last to go sets off the object's
 * `zeroReferencesIs`. `ValidPtr` wraps a `Ptr` and rejects null when built from a pointer. The
 * count is a plain integer, so threads must not change it at the same time.
 */
#pragma once
// Counted references to `PtrInterface` objects.
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

#include "orba/Exception.h"
#include "orba/PtrInterface.h"

namespace Orba {

/// A counted reference; may be empty.
template <class T>
class Ptr {
 public:
  Ptr() noexcept = default;
  Ptr(std::nullptr_t) noexcept {}
  // A new object starts at zero and this makes it one; a temporary `Ptr` on an otherwise
  // unreferenced object therefore deletes it on leaving.
  Ptr(T* p) noexcept : p_(p) { acquire(); }
  Ptr(Ptr const& o) noexcept : p_(o.p_) { acquire(); }
  Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ptr(Ptr<U> const& o) noexcept : p_(o.ptr()) { acquire(); }
  ~Ptr() { release(); }

  // Taking `o` by value covers copy and move. The old reference leaves with `o`, after the new one
  // is in place, so self-assignment cannot drop the last reference.
  Ptr& operator=(Ptr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* ptr() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  friend bool operator==(Ptr const& a, Ptr const& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(Ptr const& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }
  template <class U>
  friend bool operator==(Ptr const& a, U const* b) noexcept { return a.p_ == b; }

 private:
  void acquire() const noexcept {
    if (p_) static_cast<PtrInterface const*>(p_)->newRef();
  }
  void release() noexcept {
    // Emptied before the count drops, so a destructor that reaches back to this `Ptr` finds it
    // null.
    if (T* p = std::exchange(p_, nullptr)) static_cast<PtrInterface const*>(p)->delRef();
  }
  T* p_ = nullptr;
};

/// A counted reference that is never empty.
template <class T>
class ValidPtr {
 public:
  ValidPtr(T* p) : p_(check(p)) {}
  ValidPtr(Ptr<T> const& p) : p_(check(p.ptr())) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ValidPtr(Ptr<U> const& p) : p_(check(p.ptr())) {}

  T* ptr() const noexcept { return p_.ptr(); }
  T* operator->() const noexcept { return p_.ptr(); }
  T& operator*() const noexcept { return *p_; }
  operator Ptr<T> const&() const noexcept { return p_; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<T*, U*>>>
  operator Ptr<U>() const noexcept { return Ptr<U>(p_.ptr()); }

 private:
  static T* check(T* p) {
    if (!p) throwRangeException("null ValidPtr");
    return p;
  }
  Ptr<T> p_;
};

template <class U, class T>
Ptr<U> dynamicCast(Ptr<T> const& p) noexcept {
  // Empty when `p` is empty or its object is not a `U`; otherwise the result holds a reference of
  // its own.
  return Ptr<U>(dynamic_cast<U*>(p.ptr()));
}

}  // namespace Orba

template <class T>
struct std::hash<Orba::Ptr<T>> {
  std::size_t operator()(Orba::Ptr<T> const& p) const noexcept { return std::hash<T*>()(p.ptr()); }
};
