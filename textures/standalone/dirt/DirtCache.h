// The per-thread result cache of the dirt textures (the renderer plug-in
// TexDirt and the host's dirt map link this one copy): the last result per
// ray depth and side of the shading point, stamped with the point's shade
// stamp, so that a second evaluation at the same point traces nothing.
//
// Threads: a context reads and writes only the table of its own render
// thread; the owner makes and empties the tables while nothing shades.
#pragma once
#include "framework/base/Vector.h"
#include "textures/framework/PerThreadCache.h"

namespace TUtils {

// What the dirt texture answers at a shading point and hands to the
// reflection channels: thirteen floats.
struct DirtResult {
  AColor color;      // the returned colour
  Color traced;      // the occlusion blend the sampler traced
  Color ratio;       // traced / unoccluded per channel (1 where the unoccluded is ~0)
  Color unoccluded;  // the unoccluded colour
};

struct DirtCacheEntry {
  int stamp;  // the shade stamp of the point; 0: empty
  DirtResult result;
};

using DirtCache = PerThreadCache<DirtCacheEntry>;

// The slot of a context: two per ray depth, one per side of the surface;
// a point on no side (the low two bits of its side code 2) takes the first.
int dirtCacheSlot(const TeskContext& rc);
// The cached result of the context's point into `result`; false when there
// is none (no tables, rayFlagNoResultCache, another stamp, a slot beyond the
// table).
bool getCachedResult(const DirtCache& cache, const TeskContext& rc, DirtResult& result);
// Stores `result` under the context's stamp, growing the thread's table to
// the slot with empty entries.
void storeCachedResult(DirtCache& cache, const TeskContext& rc, const DirtResult& result);

}  // namespace TUtils
