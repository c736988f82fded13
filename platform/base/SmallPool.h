#pragma once
// Size-classed free lists for the framework's many small, long-lived objects (entities,
// reactors, state machines, collection nodes): a switch holds a dozen of them per interface, and
// malloc's per-block header and bookkeeping cost more than many of them weigh.
#include <cstddef>
#include <memory>

namespace Orba {

/// Memory for one object of `size` bytes. Blocks go back to their size's free list, never to
/// the system; sizes above `smallPoolMax` and sanitizer builds use the global operator new.
void* smallAlloc(std::size_t size);
/// Returns a block from `smallAlloc` of the same `size`.
void smallFree(void* p, std::size_t size) noexcept;
inline constexpr std::size_t smallPoolMax = 512;

/// A standard allocator over the pool: nodes and small arrays come from it, larger arrays from
/// the global heap.
template <class T>
class SmallAllocator {
 public:
  using value_type = T;
  SmallAllocator() noexcept = default;
  template <class U>
  SmallAllocator(SmallAllocator<U> const&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > smallPoolMax / sizeof(T)) return std::allocator<T>().allocate(n);
    return static_cast<T*>(smallAlloc(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n > smallPoolMax / sizeof(T)) std::allocator<T>().deallocate(p, n);
    else smallFree(p, n * sizeof(T));
  }
  template <class U>
  friend bool operator==(SmallAllocator const&, SmallAllocator<U> const&) noexcept { return true; }
};

}  // namespace Orba
