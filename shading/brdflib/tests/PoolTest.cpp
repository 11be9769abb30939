/*
 * Tests the aligned allocator and the per-thread element pools that sit on it. A pool array goes
 * through init, then take and giveBack with a context whose threadIndex picks the pool, then
 * freeMem, and the tests check the counts after each stage. Block growth and destruction show in
 * static counters of a test element type, so those counters must be reset before each test.
 * Allocation failure is provoked by swapping the allocator's raw source for a while, which is
 * global state and has to be put back.
 */
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/DiffuseBRDF.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace TUtils {
namespace {

// The answer is the first multiple of 128 that lies at least 8 bytes past raw, so a pointer fits
// in front of it. At offset 120 the next boundary is exactly 8 away and is taken; at 121 it is
// only 7 away, so the answer moves one boundary on, 7 + 128 = 135.
TEST(AlignedAllocTest, AlignedAddressLeavesRoomForTheRawPointer) {
  struct Case {
    uintptr_t offset;   // raw address past a 128-byte boundary
    uintptr_t advance;  // how far the answer lies past raw
  };
  const Case cases[] = {{0, 128}, {1, 127}, {8, 120}, {119, 9}, {120, 8}, {121, 135}, {124, 132}, {127, 129}};
  for (const Case& c : cases) {
    const uintptr_t raw = 0x10000 + c.offset;
    const uintptr_t a = alignedAddress(raw);
    EXPECT_EQ(a - raw, c.advance) << "offset " << c.offset;
    EXPECT_EQ(a % 128, 0u);
    EXPECT_GE(a - raw, 8u);
    EXPECT_LE(a - raw, 256u);
  }
}

TEST(AlignedAllocTest, BlockIsAlignedUsableAndFreed) {
  for (size_t size : {size_t(1), size_t(8), size_t(1000), size_t(4096)}) {
    auto* p = static_cast<unsigned char*>(alignedAlloc(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
    for (size_t i = 0; i < size; i++) p[i] = 0xAB;  // ASan catches a short block
    alignedFree(p);
  }
  alignedFree(nullptr);
}

// Replaces the allocator's raw source for the lifetime of the object and counts the calls to it.
// The counter and the fail switch are static because the source is a plain function without an
// object, so a second hook alive at the same time would overwrite the first one's settings.
struct AllocHook {
  static inline int calls = 0;
  static inline bool fail = false;
  static void* source(size_t n) {
    calls++;
    return fail ? nullptr : std::malloc(n);
  }
  RawAllocFunction previous;
  explicit AllocHook(bool failing) {
    calls = 0;
    fail = failing;
    previous = setAlignedAllocSource(&source);
  }
  ~AllocHook() { setAlignedAllocSource(previous); }
};

TEST(AlignedAllocTest, FailedSourceGivesNull) {
  AllocHook hook(true);
  EXPECT_EQ(alignedAlloc(64), nullptr);
  EXPECT_EQ(AllocHook::calls, 1);
}

TEST(AlignedAllocTest, TakesSizePlus256FromTheSource) {
  // Static so that the local struct's function can write to it; a local class cannot use the
  // automatic variables of its enclosing function.
  static size_t asked = 0;
  struct Local {
    static void* source(size_t n) {
      asked = n;
      return std::malloc(n);
    }
  };
  RawAllocFunction previous = setAlignedAllocSource(&Local::source);
  void* p = alignedAlloc(100);
  // Put back before the checks, so a failed expectation cannot leave later tests with this source.
  // The request is 100 + 256 = 356 bytes.
  setAlignedAllocSource(previous);
  EXPECT_EQ(asked, 356u);
  alignedFree(p);
}

// A pooled type that counts its destructions.
struct CountingBSDF : BRDFSampler, BSDFSampler {
  static inline int constructed = 0;
  static inline int destroyed = 0;
  CountingBSDF() { constructed++; }
  ~CountingBSDF() { destroyed++; }
  Color getDiffuseColor(Color& c) override { return c; }
  Color getLightMult(Color& c) override { return c; }
  Color eval(const TeskContext&, const Vector&, Color&, Color&, float, int) override { return Color(); }
  BRDFSampler* getBRDF(BSDFSide) override { return this; }
  // Set by a test to recognise an element that comes round again without being constructed anew.
  int payload = 0;
};

class PoolTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Static counters outlive a fixture, and the previous test's pools may have added to them
    // while being destroyed.
    CountingBSDF::constructed = CountingBSDF::destroyed = 0;
    pools.init(4);
  }
  TeskContext onThread(int i) {
    TeskContext rc;
    rc.threadIndex = i;
    return rc;
  }
  PerThreadPools<CountingBSDF> pools;
};

TEST_F(PoolTest, ArrayHoldsItsCountInFrontOfTheFirstPool) {
  ASSERT_TRUE(pools.allocated());
  EXPECT_EQ(pools.poolCount(), 4);
  const auto* first = reinterpret_cast<const char*>(pools.pool(0));
  // The 8-byte count takes the aligned address itself, so the first pool starts 8 bytes past a
  // 128-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first - 8) % 128, 0u);
  EXPECT_EQ(*reinterpret_cast<const int64_t*>(first - 8), 4);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(pools.blockCount(i), 0) << "pools start empty";
    EXPECT_EQ(pools.inUse(i), 0);
  }
}

TEST_F(PoolTest, BlocksOfTenConstructedElementsAreAddedWhenFull) {
  TeskContext rc = onThread(2);
  std::set<CountingBSDF*> seen;
  for (int i = 0; i < 10; i++) {
    CountingBSDF* e = pools.take(rc);
    ASSERT_NE(e, nullptr);
    // The insertion fails if the pool hands out an element that is already in use.
    EXPECT_TRUE(seen.insert(e).second);
    EXPECT_EQ(e->getBRDF(bsdfSideFront), e) << "operation tables installed";
  }
  EXPECT_EQ(pools.blockCount(2), 1);
  EXPECT_EQ(CountingBSDF::constructed, 10);
  // The eleventh take finds all ten elements in use, so a second block is added and all ten of its
  // elements are constructed at once: 20 constructed, 11 in use.
  ASSERT_NE(pools.take(rc), nullptr);
  EXPECT_EQ(pools.blockCount(2), 2);
  EXPECT_EQ(CountingBSDF::constructed, 20);
  EXPECT_EQ(pools.inUse(2), 11);
  EXPECT_EQ(pools.blockCount(0), 0) << "other threads' pools untouched";
}

TEST_F(PoolTest, GiveBackThenTakeReturnsTheSameElement) {
  TeskContext rc = onThread(1);
  CountingBSDF* a = pools.take(rc);
  CountingBSDF* b = pools.take(rc);
  a->payload = 7;
  // The free elements work as a stack: b goes back first and a last, so the next take gives a and
  // the one after it b.
  pools.giveBack(rc, static_cast<BSDFSampler*>(b));
  pools.giveBack(rc, static_cast<BSDFSampler*>(a));
  EXPECT_EQ(pools.inUse(1), 0);
  EXPECT_EQ(pools.take(rc), a);
  EXPECT_EQ(a->payload, 7) << "fields are not cleared between uses";
  EXPECT_EQ(pools.take(rc), b);
  EXPECT_EQ(static_cast<PoolElement<CountingBSDF>*>(b)->next, nullptr);
}

TEST_F(PoolTest, NoNewBlocksAfterWarmUp) {
  TeskContext rc = onThread(3);
  std::vector<CountingBSDF*> held;
  for (int round = 0; round < 50; round++) {
    // Round 0 takes the peak of 23, which needs three blocks of ten. Later rounds take between 1
    // and 23, for example 23 again in round 22 and 1 in round 23, so the 30 elements suffice.
    const int n = round == 0 ? 23 : 1 + round % 23;
    for (int i = 0; i < n; i++) held.push_back(pools.take(rc));
    for (CountingBSDF* e : held) pools.giveBack(rc, e);
    held.clear();
    EXPECT_EQ(pools.blockCount(3), 3) << "round " << round;
  }
  EXPECT_EQ(CountingBSDF::constructed, 30);
  EXPECT_EQ(pools.inUse(3), 0);
}

TEST_F(PoolTest, NullGiveBackLeavesThePoolUntouched) {
  TeskContext rc = onThread(0);
  CountingBSDF* a = pools.take(rc);
  pools.giveBack(rc, nullptr);
  EXPECT_EQ(pools.inUse(0), 1);
  pools.giveBack(rc, a);
  EXPECT_EQ(pools.take(rc), a);
}

TEST_F(PoolTest, ThreadIndexOutsideTheArrayGetsNoElement) {
  // With four pools the valid indices are 0 to 3, so -1 and 4 are the nearest ones outside.
  for (int index : {-1, 4, 100}) {
    TeskContext rc = onThread(index);
    EXPECT_EQ(pools.take(rc), nullptr) << index;
  }
}

TEST_F(PoolTest, FreeMemDestroysEveryElementAndEmptiesTheHeader) {
  TeskContext rc = onThread(0);
  for (int i = 0; i < 12; i++) pools.take(rc);  // two never given back
  pools.take(onThread(3));
  // Whole blocks are destroyed, whether or not their elements are in use: two blocks for thread 0
  // and one for thread 3 make 30 destructions.
  pools.freeMem();
  EXPECT_EQ(CountingBSDF::destroyed, 30);
  EXPECT_FALSE(pools.allocated());
  EXPECT_EQ(pools.poolCount(), 0);
  EXPECT_EQ(pools.take(rc), nullptr);
  pools.freeMem();  // an empty header stays empty
  EXPECT_EQ(pools.poolCount(), 0);
}

TEST_F(PoolTest, InitAgainFreesTheOldArray) {
  TeskContext rc = onThread(0);
  pools.take(rc);
  // A second init destroys the one block of ten, so the element taken before it must not be used
  // any more.
  pools.init(2);
  EXPECT_EQ(CountingBSDF::destroyed, 10);
  EXPECT_EQ(pools.poolCount(), 2);
  EXPECT_EQ(pools.inUse(0), 0);
  EXPECT_NE(pools.take(rc), nullptr);
}

TEST(PoolInitTest, FailedAllocationLeavesTheArrayNull) {
  PerThreadPools<MyDiffuseBRDF> pools;
  {
    // The hook covers init only. The count of 8 stays although there is no array, so allocated()
    // and not poolCount() tells whether pools exist.
    AllocHook hook(true);
    pools.init(8);
  }
  EXPECT_FALSE(pools.allocated());
  EXPECT_EQ(pools.poolCount(), 8);
  TeskContext rc;
  EXPECT_EQ(pools.take(rc), nullptr);
  pools.giveBack(rc, nullptr);
  pools.freeMem();
  EXPECT_EQ(pools.poolCount(), 0);
}

TEST(PoolInitTest, TheElementIsFoundFromItsBSDFSamplerPart) {
  // The core holds the BSDFSampler part, which is not at the element's start.
  PerThreadPools<MyDiffuseBRDF> pools;
  pools.init(1);
  TeskContext rc;
  MyDiffuseBRDF* d = pools.take(rc);
  BSDFSampler* handed = d;
  // Compared as void pointers because a direct comparison would convert d to its base part and
  // find the two equal. The addresses must differ, or the test would not show that giveBack finds
  // its way from the base part to the element.
  ASSERT_NE(static_cast<void*>(handed), static_cast<void*>(d));
  pools.giveBack(rc, handed);
  EXPECT_EQ(pools.take(rc), d);
}

}  // namespace
}  // namespace TUtils
