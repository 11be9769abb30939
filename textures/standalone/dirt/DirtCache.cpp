/*
 * Finds and stores dirt results in the table of the context's thread, where an entry counts only
 * while its stamp equals the context's shade stamp, so moving to a new point needs no erasing.
 */
#include "textures/standalone/dirt/DirtCache.h"

namespace TUtils {

namespace {
constexpr int noSideMask = 3, noSide = 2;
}  // namespace

int dirtCacheSlot(const TeskContext& rc) {
  const int side = (rc.sideCode & noSideMask) == noSide ? 0 : (rc.rayresult.backFace ? 1 : 0);
  // Depth 3 gives slot 7 on the back and slot 6 on the front.
  return 2 * rc.rayDepth + side;
}

bool getCachedResult(const DirtCache& cache, const TeskContext& rc, DirtResult& result) {
  CacheTable<DirtCacheEntry>* table = cache.tableFor(rc);
  if (!table) return false;
  const int slot = dirtCacheSlot(rc);
  if (slot >= table->count()) return false;
  const DirtCacheEntry& e = (*table)[slot];
  if (e.stamp != rc.shadeStamp) return false;
  result = e.result;
  return true;
}

void storeCachedResult(DirtCache& cache, const TeskContext& rc, const DirtResult& result) {
  CacheTable<DirtCacheEntry>* table = cache.tableFor(rc);
  if (!table) return;
  const int slot = dirtCacheSlot(rc);
  const int old = table->count();
  if (slot >= old) {
    table->setCount(slot + 1);
    // The slots skipped over are marked empty so that they cannot pass for results; the target
    // slot is written below.
    for (int i = old; i < slot; i++) (*table)[i].stamp = 0;
  }
  (*table)[slot] = DirtCacheEntry{rc.shadeStamp, result};
}

}  // namespace TUtils
