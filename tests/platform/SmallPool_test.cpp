// The free lists hand out blocks that are aligned for their size, never overlap while held, and
// come back whole after others were freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "base/SmallPool.h"

namespace {

struct Held {
  unsigned char* p;
  std::size_t size;
  unsigned char fill;
};

void check(Held const& h) {
  for (std::size_t i = 0; i < h.size; ++i) ASSERT_EQ(h.p[i], h.fill) << "block of " << h.size << " overwritten";
}

TEST(SmallPool, BlocksAreAlignedDisjointAndKeptWhileOthersComeAndGo) {
  std::mt19937 random(3);
  std::vector<Held> held;
  for (int round = 0; round < 20000; ++round) {
    if (!held.empty() && random() % 3 == 0) {
      std::size_t const i = random() % held.size();
      check(held[i]);
      Orba::smallFree(held[i].p, held[i].size);
      held[i] = held.back();
      held.pop_back();
      continue;
    }
    // Every size up to past the largest pooled one, odd ones included.
    std::size_t const size = 1 + random() % (Orba::smallPoolMax + 40);
    auto* p = static_cast<unsigned char*>(Orba::smallAlloc(size));
    std::size_t const align = size % 16 == 0 ? 16 : size % 8 == 0 ? 8 : 1;
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u) << "size " << size;
    auto const fill = static_cast<unsigned char>(round);
    std::memset(p, fill, size);
    held.push_back({p, size, fill});
  }
  for (Held const& h : held) {
    check(h);
    Orba::smallFree(h.p, h.size);
  }
}

TEST(SmallPool, AMapOverTheAllocatorMatchesOneOverTheHeap) {
  std::map<int, int, std::less<>, Orba::SmallAllocator<std::pair<int const, int>>> pooled;
  std::map<int, int> plain;
  std::mt19937 random(5);
  for (int i = 0; i < 5000; ++i) {
    int const k = static_cast<int>(random() % 700);
    if (random() % 3 == 0) {
      pooled.erase(k);
      plain.erase(k);
    } else {
      pooled[k] = i;
      plain[k] = i;
    }
  }
  EXPECT_TRUE(std::equal(pooled.begin(), pooled.end(), plain.begin(), plain.end()));
  std::vector<int, Orba::SmallAllocator<int>> array;  // small from the pool, then the global heap
  for (int i = 0; i < 1000; ++i) array.push_back(i);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(array[i], i);
}

}  // namespace
