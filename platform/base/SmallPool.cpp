#include "base/SmallPool.h"

#include <cstdint>
#include <memory>

namespace Orba {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooled = false;  // the sanitizer sees every object on its own
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool pooled = false;
#else
constexpr bool pooled = true;
#endif
#else
constexpr bool pooled = true;
#endif

// Blocks of a multiple of 16 bytes are 16-aligned (a type's size is a multiple of its
// alignment), the others 8-aligned.
constexpr std::size_t grain = 8;
constexpr std::size_t classes = smallPoolMax / grain;
constexpr std::size_t slabBytes = std::size_t{32} << 10;

struct FreeBlock {
  FreeBlock* next;
};

// Never destroyed: objects may be freed during static destruction.
struct Pool {
  FreeBlock* free[classes] = {};
  char* slab = nullptr;  // carved from its start
  std::size_t slabLeft = 0;
  void* slabs = nullptr;  // every slab begins with the address of the one before
};
Pool pool;  // constant-initialized, trivially destructible

std::size_t classOf(std::size_t size) noexcept { return (size + grain - 1) / grain - 1; }

void* carve(std::size_t bytes) {
  std::size_t const skip = bytes % 16 == 0 ? reinterpret_cast<std::uintptr_t>(pool.slab) % 16 : 0;
  if (pool.slabLeft < skip + bytes) {
    // The remainder of the old slab stays unused: at most one block per size class.
    char* const s = static_cast<char*>(::operator new(slabBytes));
    *reinterpret_cast<void**>(s) = pool.slabs;
    pool.slabs = s;
    pool.slab = s + 16;
    pool.slabLeft = slabBytes - 16;
  } else if (skip != 0) {
    // The skipped 8 bytes are lost: rare, as most sizes come in steady runs.
    pool.slab += skip;
    pool.slabLeft -= skip;
  }
  void* const p = pool.slab;
  pool.slab += bytes;
  pool.slabLeft -= bytes;
  return p;
}

}  // namespace

void* smallAlloc(std::size_t size) {
  if (!pooled || size == 0 || size > smallPoolMax) return ::operator new(size);
  std::size_t const c = classOf(size);
  if (FreeBlock* b = pool.free[c]) {
    pool.free[c] = b->next;
    return b;
  }
  return carve((c + 1) * grain);
}

void smallFree(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!pooled || size == 0 || size > smallPoolMax) {
    ::operator delete(p);
    return;
  }
  FreeBlock* const b = static_cast<FreeBlock*>(p);
  std::size_t const c = classOf(size);
  b->next = pool.free[c];
  pool.free[c] = b;
}

}  // namespace Orba
