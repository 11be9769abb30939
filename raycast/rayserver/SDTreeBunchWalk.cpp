// The walk: a ray front to back through the packed tree, the leaves' faces
// tested in blocks.
#include "raycast/rayserver/SDTreeBunchBuild.h"

namespace TeskRaycast {

using namespace sdtreebuild;

SDTB_TEMPLATE
int SDTB::intersect(RayRecord& ray, int) const {
  if (!root) return 0;
  double tnear = ray.minDistance;
  double tfar = std::min(ray.maxDistance, ray.hit.distance);
  const float* box = &sceneBox.pmin.x;  // min x y z, max x y z
  for (int a = 0; a < 3; a++) {
    const int s = ray.dirSign[a];
    // A zero direction component on a slab plane gives NaN: the ray lies in
    // the plane and is not cut by it.
    const double lo = (double(box[3 * s + a]) - ray.origin[a]) * ray.invDirection[a];
    const double hi = (double(box[3 * (1 - s) + a]) - ray.origin[a]) * ray.invDirection[a];
    if (lo > tnear) tnear = lo;
    if (hi < tfar) tfar = hi;
    ray.testStart = tnear;
    ray.testEnd = tfar;
  }
  if (!(tnear <= tfar * (1.0 + 1.0 / 1048576.0))) return 0;

  struct Entry {
    const SDTreeNode* node;
    double tnear, tfar;
  };
  // One entry per inner node on the deepest path, which the build measured:
  // empty-space cuts keep the level, so the depth is not bounded by maxLevels
  // (faces lying in many parallel planes, as walls and floors do, are cut off
  // one plane at a time), only by maxTreeDepth.
  constexpr int localEntries = 256;
  Entry local[localEntries];
  Entry* stack = local;
  if (maxDepth >= localEntries) stack = static_cast<Entry*>(__builtin_alloca(sizeof(Entry) * (size_t(maxDepth) + 1)));

  const int culling = ray.faceCulling & 3;
  // The leaf test's wide form where the processor has AVX2; same answers.
  auto* const testLeaf = haveAvx2() ? testLeafFaceBlocksAvx2 : testLeafFaceBlocksSse2;
  const SDTreeNode* node = root;
  const double ox = ray.origin[0], oy = ray.origin[1], oz = ray.origin[2];
  const double origin[3] = {ox, oy, oz};
  const double inv[3] = {ray.invDirection[0], ray.invDirection[1], ray.invDirection[2]};
  const int sign[3] = {ray.dirSign[0] != 0, ray.dirSign[1] != 0, ray.dirSign[2] != 0};
  int visited = 0;
  int sp = 0;
  bool found = false;
  for (;;) {
    visited++;
    if (!node->isLeaf()) {
      const int a = node->tag();
      const double t = (double(node->split) - origin[a]) * inv[a];
      const SDTreeNode* children = node->children();
      const SDTreeNode* nearChild = children + sign[a];
      const SDTreeNode* farChild = children + (1 - sign[a]);
      if ((t - tfar) * (t - tnear) <= 0) {
        // The far side is taken up later, from the stack: ask now for what
        // it will read first (its child pair, or its first face block),
        // which lies elsewhere in the arrays.
        __builtin_prefetch(reinterpret_cast<const void*>(uintptr_t(farChild->word & ~uint64_t(3))));
        stack[sp++] = Entry{farChild, t, tfar};
        tfar = t;
        node = nearChild;
      } else if (t >= tnear) {
        node = nearChild;
      } else if (t < tnear) {
        node = farChild;
      } else {
        // NaN: the ray runs inside the plane; both children may hold its hit.
        stack[sp++] = Entry{farChild, tnear, tfar};
        node = nearChild;
      }
      continue;
    }
    if (const uint32_t n = node->count) {
      const uint64_t first = node->firstFace();
      const LeafFaceBlock* blocks = node->blocks();
      // The leaf's faces lie in one run: ask for all of its lines at once.
      const char* bytes = reinterpret_cast<const char*>(blocks);
      const size_t span = sizeof(LeafFaceBlock) * ((n + LeafFaceBlock::width - 1) / LeafFaceBlock::width);
      for (size_t off = 64; off < span; off += 64) __builtin_prefetch(bytes + off);
      // A hit reads its face from the flat array, in another part of memory:
      // asked for now, it arrives while the blocks are tested.
      __builtin_prefetch(flatFaces + first);
      // Widened so that a face lying in a split plane is found from both sides;
      // never beyond the ray's own range.
      ray.testStart = std::max(ray.minDistance, tnear * 0.99999 - 1e-5);
      ray.testEnd = std::min(std::min(ray.hit.distance, ray.maxDistance), tfar * 1.00001 + 1e-5);
      const int hitIndex = testLeaf(blocks, n, ray, culling);
      if (hitIndex >= 0) {
        ray.hit.primitive = flatFaces[first + uint64_t(hitIndex)];
        // The hit's record is read next, by its generator: asked for now,
        // it arrives while the walk finishes.
        __builtin_prefetch(ray.hit.primitive);
        found = true;
      }
    }
    if (sp == 0) break;
    --sp;
    node = stack[sp].node;
    tnear = stack[sp].tnear;
    tfar = stack[sp].tfar;
    ray.testStart = tnear;
    ray.testEnd = tfar;
    if (ray.hit.distance < tnear) break;
  }
  ray.hit.visitedNodes += visited;
  return found && ray.hit.distance <= ray.maxDistance ? 1 : 0;
}


template int DefaultSDTreeBunch::intersect(RayRecord&, int) const;

}  // namespace TeskRaycast
