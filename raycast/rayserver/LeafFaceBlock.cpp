/*
 * Wraps the inline leaf tests as ordinary functions, forming the ray's LeafRay anew on each call.
 */
#include "raycast/rayserver/LeafFaceBlock.h"

#include "raycast/rayserver/LeafFaceBlockLanes.h"

namespace TeskRaycast {

using TUtils::RayRecord;

int testLeafFaceBlocksSse2(const LeafFaceBlock* blocks, uint32_t count, RayRecord& ray, int culling) {
  return leafblocks::leafBlocksSse2(blocks, count, leafblocks::LeafRay(ray), ray, culling);
}

// The target must match that of the always_inline body; call this only where haveAvx2() is true.
__attribute__((target("avx2"))) int testLeafFaceBlocksAvx2(const LeafFaceBlock* blocks, uint32_t count,
                                                           RayRecord& ray, int culling) {
  return leafblocks::leafBlocksAvx2(blocks, count, leafblocks::LeafRay(ray), ray, culling);
}

bool haveAvx2() {
  // Asked once; later calls read the stored answer.
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

}  // namespace TeskRaycast
