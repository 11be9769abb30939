// The per-thread result cache: lookups by thread, ray depth and stamp, the
// growth of a table, the contexts that bypass it, and threads without a table.
#include "shading/brdflib/BRDFPool.h"
#include "textures/framework/PerThreadCache.h"

#include <gtest/gtest.h>

using namespace TUtils;

namespace {

// Exercises the per-thread result cache directly, with hand-made contexts in place of a renderer.
// A context picks a table by thread index and an entry by ray depth, and the entry answers only if
// its stamp equals the context's. The tests store through one context, look up through others, and
// open the tables themselves to see what was written. init has to come before anything can be
// stored; clearStamps makes the entries stale and freeMem drops the tables.
TeskContext contextAt(int thread, int depth, int stamp, unsigned flags = 0) {
  TeskContext rc;
  rc.threadIndex = thread;
  rc.rayDepth = depth;
  rc.shadeStamp = stamp;
  rc.rayFlags = flags;
  return rc;
}

// Takes no stamp, so the stamps found in the tables later can only have come from the context
// passed to store.
TexCacheEntry entry(float v) { return TexCacheEntry{0, v, v, v, 1}; }

TEST(PerThreadCache, LookupsAnswerOnlyTheStoredStampAndDepth) {
  PerThreadCache<TexCacheEntry> cache;
  EXPECT_EQ(cache.lookup(contextAt(0, 0, 7)), nullptr);  // no tables yet
  cache.init(2);
  // Storing at depth 2 gives thread 0 a table of three entries, of which 0 and 1 stay empty.
  cache.store(contextAt(0, 2, 7), entry(0.25f));
  struct Case {
    const char* label;
    TeskContext rc;
    bool hit;
  };
  // The last row guards a special case: empty entries carry stamp 0, so a context with stamp 0
  // would match the empty entry at depth 0 if lookup did not refuse that stamp.
  const Case cases[] = {
      {"same thread, depth and stamp", contextAt(0, 2, 7), true},
      {"another stamp", contextAt(0, 2, 8), false},
      {"a shallower depth (its entry is empty)", contextAt(0, 1, 7), false},
      {"a depth at the table's count", contextAt(0, 3, 7), false},
      {"another thread", contextAt(1, 2, 7), false},
      {"a thread beyond the tables", contextAt(5, 2, 7), false},
      {"a negative thread index", contextAt(-1, 2, 7), false},
      {"the no-cache flag", contextAt(0, 2, 7, rayFlagNoResultCache), false},
      {"the stamp of no shading point", contextAt(0, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TexCacheEntry* e = cache.lookup(c.rc);
    EXPECT_EQ(e != nullptr, c.hit);
    if (e) {
      EXPECT_EQ(e->g, 0.25f);
    }
  }
  // After the frame's reset nothing answers, though the result stays in place.
  cache.clearStamps();
  EXPECT_EQ(cache.lookup(contextAt(0, 2, 7)), nullptr);
  // Only the stamp is reset, so a frame start need not touch the stored colours.
  EXPECT_EQ((*cache.table(0))[2].g, 0.25f);
}

TEST(PerThreadCache, StoringDeeperGrowsTheTableInStepsWithEmptyEntries) {
  PerThreadCache<TexCacheEntry> cache;
  cache.init(1);
  CacheTable<TexCacheEntry>* table = cache.table(0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % 128, 0u);
  for (int d = 0; d < 3; d++) cache.store(contextAt(0, d, 5), entry(1));
  EXPECT_EQ(table->count(), 3);
  // Jumps from depth 2 to depth 40, so the table must grow to 41 entries at once while the
  // capacity goes further, to 60.
  cache.store(contextAt(0, 40, 9), entry(0.5f));
  EXPECT_EQ(table->count(), 41);
  EXPECT_EQ(table->getCapacity(), 60);
  // The skipped entries must read as empty; leftover memory there could match a real stamp and
  // answer with garbage.
  for (int d = 3; d < 40; d++) EXPECT_EQ((*table)[d].stamp, 0) << "depth " << d;
  EXPECT_EQ((*table)[40].stamp, 9);
  // Growing must carry the older entries over.
  EXPECT_EQ((*table)[2].stamp, 5);
}

TEST(PerThreadCache, BypassingContextsWriteNothing) {
  PerThreadCache<TexCacheEntry> cache;
  cache.init(1);
  // Three reasons to bypass: the flag, the stamp 0 and a thread without a table. The count of 0
  // shows that the table was not even grown to depth 4.
  cache.store(contextAt(0, 4, 3, rayFlagNoResultCache), entry(1));
  cache.store(contextAt(0, 4, 0), entry(1));
  cache.store(contextAt(3, 4, 3), entry(1));
  EXPECT_EQ(cache.table(0)->count(), 0);
}

// A table that could not be allocated stays null: its thread evaluates
// uncached, the other threads keep theirs.
TEST(PerThreadCache, AThreadWithoutATableBypassesTheCache) {
  // Static, because the allocation source is a plain function pointer and a lambda with captures
  // does not convert to one. It is set to 0 again for repeated runs in one process.
  static int calls;
  calls = 0;
  // Each table is one allocation, so failing the second call leaves just thread 1 without a table.
  RawAllocFunction previous = setAlignedAllocSource([](size_t size) -> void* {
    return ++calls == 2 ? nullptr : std::malloc(size);
  });
  PerThreadCache<TexCacheEntry> cache;
  cache.init(3);
  // Put back before the checks, so that nothing after init uses the failing source.
  setAlignedAllocSource(previous);
  EXPECT_NE(cache.table(0), nullptr);
  EXPECT_EQ(cache.table(1), nullptr);
  EXPECT_NE(cache.table(2), nullptr);
  cache.store(contextAt(1, 0, 4), entry(1));
  EXPECT_EQ(cache.lookup(contextAt(1, 0, 4)), nullptr);
  cache.store(contextAt(2, 0, 4), entry(1));
  EXPECT_NE(cache.lookup(contextAt(2, 0, 4)), nullptr);
  // Both calls must step over the null table in the middle.
  cache.clearStamps();
  cache.freeMem();
  EXPECT_FALSE(cache.hasTables());
}

}  // namespace
