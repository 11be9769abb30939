// The renderer-wide cache of object bounding boxes that MtlObjBBox writes:
// for every render thread a table, by ray depth, of the box of the object
// whose point was shaded last (its stamp and bbox_min/bbox_max). Readers
// find it on the renderer by EXT_MTL_OBJ_BBOX_CACHE and read the entry of
// their own thread and ray depth for the current stamp.
//
// Ownership: the MtlObjBBox that created it attaches it to the renderer
// (not owned by the renderer) and deletes it at renderEnd.
// Threads: tables are made, cleared and freed while no shading runs; while
// shading each thread writes and reads only its own table. A thread
// without a table records nothing.
#pragma once
#include "framework/base/Box.h"
#include "framework/base/InterfaceIds.h"
#include "textures/framework/PerThreadCache.h"

namespace TUtils {

// A recorded box: the stamp of the shading point (0: empty) and the box.
struct BBoxCacheEntry {
  int stamp;
  StaticBox box;
};

class MtlObjBBoxCache : public PluginInterface, public PerThreadCache<BBoxCacheEntry> {
public:
  PluginInterfaceId getId() override { return EXT_MTL_OBJ_BBOX_CACHE; }
  PluginBase* getPlugin() override { return nullptr; }
  const char* getName() override { return "EXT_MTL_OBJ_BBOX_CACHE"; }

  // The box recorded for the context's thread and ray depth at its stamp, or null.
  const StaticBox* find(const TeskContext& rc) const {
    const CacheTable<BBoxCacheEntry>* t = table(rc.threadIndex);
    if (!t || rc.rayDepth < 0 || rc.rayDepth >= t->count() || rc.shadeStamp == 0) return nullptr;
    const BBoxCacheEntry& e = (*t)[rc.rayDepth];
    return e.stamp == rc.shadeStamp ? &e.box : nullptr;
  }
  // Records `box` for the context's thread and ray depth under its stamp.
  void record(const TeskContext& rc, const StaticBox& box) {
    if (rc.rayDepth < 0) return;
    storeIn(table(rc.threadIndex), rc, BBoxCacheEntry{0, box});
  }
};

}  // namespace TUtils
