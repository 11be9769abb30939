/*
 * Hands one reader cache to many holders by count, so each successful acquire needs one matching
 * release.
 */
#include "textures/ptex/SharedPtexCache.h"

#include "platform/core/ProgressCallback.h"
#include "platform/ptex/Ptexture.h"

namespace TUtils {

SharedPtexCache& SharedPtexCache::library() {
  static SharedPtexCache record;
  return record;
}

PtexCache* SharedPtexCache::acquire(ProgressCallback* openLog) {
  if (!cache) {
    cache = PtexCache::create(0, size_t(sizeBytes), false, nullptr, nullptr);
    // A failed creation returns before the count moves, so the caller has nothing to release.
    if (!cache) return nullptr;
    if (openLog) openLog->detail("Created Ptex cache with size %.2f MB\n", double(sizeBytes) / 1048576.0);
    log = openLog;
  }
  refCount++;
  return cache;
}

void SharedPtexCache::release() {
  // A call without a holder does nothing, which keeps the count from going negative.
  if (refCount <= 0) return;
  if (--refCount > 0) return;
  if (log) log->detail("Releasing Ptex cache\n");
  if (cache) cache->release();
  cache = nullptr;
  log = nullptr;
}

}  // namespace TUtils
