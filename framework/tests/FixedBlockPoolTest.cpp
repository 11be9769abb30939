// Fixed-size block pools: page layout, reuse order, page release, alignment
// of every element, and a locked pool shared by 16 threads.
#include "framework/FixedBlockPool.h"
#include "framework/PrimitivePools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

uint16_t backOffset(void* element) {
  uint16_t back;
  std::memcpy(&back, static_cast<char*>(element) - 2, sizeof(back));
  return back;
}
char* pageOf(void* element) { return static_cast<char*>(element) - 2 - backOffset(element); }
FixedBlockPool* ownerOf(void* element) {
  FixedBlockPool* owner;
  std::memcpy(&owner, pageOf(element) + 48, sizeof(owner));
  return owner;
}

TEST(FixedBlockPool, EightyByteElementsFillAPageThenOpenASecond) {
  FixedBlockPool pool(80, 0);
  // 82 bytes rounded up to 88; the first slot at 62 so that elements sit at 64 + 88 i.
  EXPECT_EQ(pool.getSlotSize(), 88);
  const int capacity = pool.getCapacity();
  EXPECT_EQ(capacity, (65536 - 62) / 88);
  EXPECT_EQ(capacity, 744);
  std::vector<void*> elements;
  for (int i = 0; i < capacity; i++) elements.push_back(pool.allocate());
  EXPECT_EQ(pool.getPageCount(), 1);
  char* first = pageOf(elements[0]);
  for (int i = 0; i < capacity; i++) {
    EXPECT_EQ(static_cast<char*>(elements[size_t(i)]), first + 64 + 88 * i);
    EXPECT_EQ(backOffset(elements[size_t(i)]), 62 + 88 * i);
  }
  // The last element ends inside the page.
  EXPECT_LE(64 + 88 * (capacity - 1) + 80, 65536);
  void* overflow = pool.allocate();
  EXPECT_EQ(pool.getPageCount(), 2);
  EXPECT_NE(pageOf(overflow), first);
  elements.push_back(overflow);
  for (void* e : elements) FixedBlockPool::free(e);
  EXPECT_EQ(pool.getPageCount(), 0);
}

TEST(FixedBlockPool, ReturnedSlotsComeBackLastFirst) {
  FixedBlockPool pool(40, 1);
  void* a = pool.allocate();
  void* b = pool.allocate();
  void* keep = pool.allocate();
  FixedBlockPool::free(a);
  FixedBlockPool::free(b);
  EXPECT_EQ(pool.allocate(), b);
  EXPECT_EQ(pool.allocate(), a);
  void* fresh = pool.allocate();  // the chain is empty again: the tail follows
  EXPECT_EQ(static_cast<char*>(fresh), static_cast<char*>(keep) + pool.getSlotSize());
  for (void* e : {a, b, keep, fresh}) FixedBlockPool::free(e);
}

TEST(FixedBlockPool, AnEmptiedPageGoesBackAtOnce) {
  FixedBlockPool pool(120, 0);
  std::vector<void*> elements;
  for (int i = 0; i < 10; i++) elements.push_back(pool.allocate());
  for (void* e : elements) FixedBlockPool::free(e);
  EXPECT_EQ(pool.getPageCount(), 0);
  void* again = pool.allocate();
  EXPECT_EQ(pool.getPageCount(), 1);
  FixedBlockPool::free(again);
  FixedBlockPool::free(nullptr);
  EXPECT_EQ(pool.getPageCount(), 0);
}

TEST(FixedBlockPool, AFullPageWithAFreedSlotServesNext) {
  FixedBlockPool pool(200, 0);
  const int capacity = pool.getCapacity();
  std::vector<void*> page1;
  for (int i = 0; i < capacity; i++) page1.push_back(pool.allocate());
  void* second = pool.allocate();  // opens page 2, which now has room
  ASSERT_EQ(pool.getPageCount(), 2);
  FixedBlockPool::free(page1[5]);  // page 1 has room again and goes in front
  EXPECT_EQ(pool.allocate(), page1[5]);
  EXPECT_EQ(pageOf(pool.allocate()), pageOf(second));
  // The pool's destructor frees the pages with elements still out.
}

// Every pool the primitive classes use: elements 8-byte aligned (they hold
// pointers and doubles), the slot holds the element, the header names the pool.
TEST(FixedBlockPool, StaticPoolsHandOutAlignedElements) {
  for (int p = 0; p < primitivePoolCount; p++) {
    FixedBlockPool& pool = primitivePool(PrimitivePoolIndex(p));
    const int size = primitivePoolElementSizes[p];
    SCOPED_TRACE(size);
    EXPECT_EQ(pool.getSlotSize() % 8, 0);
    EXPECT_GE(pool.getSlotSize(), size + 2);
    EXPECT_EQ(pool.getPageCount(), 0);  // no page until first used
    std::vector<void*> elements;
    for (int i = 0; i < pool.getCapacity() + 3; i++) {
      void* e = pool.allocate();
      EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % 8, 0u);
      EXPECT_EQ(ownerOf(e), &pool);
      std::memset(e, 0xab, size_t(size));  // the whole element is ours
      elements.push_back(e);
    }
    EXPECT_EQ(pool.getPageCount(), 2);
    for (void* e : elements) FixedBlockPool::free(e);
    EXPECT_EQ(pool.getPageCount(), 0);
  }
}

TEST(FixedBlockPool, SixteenThreadsShareALockedPool) {
  FixedBlockPool pool(80, 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; t++)
    threads.emplace_back([&pool, t] {
      std::mt19937 rng{unsigned(t)};
      std::vector<uint64_t*> mine;
      for (int round = 0; round < 20; round++) {
        const int n = 200 + int(rng() % 800);
        for (int i = 0; i < n; i++) {
          auto* e = static_cast<uint64_t*>(pool.allocate());
          for (int k = 0; k < 10; k++) e[k] = uint64_t(t) << 32 | uint64_t(i);
          mine.push_back(e);
        }
        std::shuffle(mine.begin(), mine.end(), rng);
        const size_t keep = mine.size() / 4;
        while (mine.size() > keep) {
          uint64_t* e = mine.back();
          mine.pop_back();
          // Nobody else wrote into an element while this thread held it.
          for (int k = 1; k < 10; k++) ASSERT_EQ(e[k], e[0]);
          ASSERT_EQ(e[0] >> 32, uint64_t(t));
          FixedBlockPool::free(e);
        }
      }
      for (uint64_t* e : mine) FixedBlockPool::free(e);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(pool.getPageCount(), 0);
}

}  // namespace
