// The walk: a ray front to back through the packed tree, the leaves' faces
// tested in blocks. The walk is compiled once per processor form of the leaf
// test (flattened, so that the test and its per-ray values sit in the loop),
// and the form is chosen once per ray.
#include "raycast/rayserver/SDTreeBunchBuild.h"

#include "raycast/rayserver/LeafFaceBlockLanes.h"

namespace TeskRaycast {

using namespace sdtreebuild;

namespace {

// What the walk reads of the tree.
struct WalkTree {
  const SDTreeNode* root;
  const float* box;  // the scene box: min x y z, max x y z
  int maxDepth;
  const void* const* flatFaces;
};

// The leaf test forms, each on the ray values formed once per ray.
struct Sse2Leaves {
  const leafblocks::LeafRay ray;
  int operator()(const LeafFaceBlock* blocks, uint32_t n, RayRecord& r, int culling) const {
    return leafblocks::leafBlocksSse2(blocks, n, ray, r, culling);
  }
};
struct Avx2Leaves {
  const leafblocks::LeafRay ray;
  __attribute__((target("avx2"))) int operator()(const LeafFaceBlock* blocks, uint32_t n, RayRecord& r,
                                                 int culling) const {
    return leafblocks::leafBlocksAvx2(blocks, n, ray, r, culling);
  }
};

// A far child the walk takes up later, with its part of the ray.
struct Entry {
  const SDTreeNode* node;
  double tnear, tfar;
};

// The nearest hit along the ray: its entry in the flat face array (the hit
// itself in the record, but for its primitive), or -1 when no leaf found one.
// The stack holds an entry per inner node on the deepest path.
template <class Leaves>
inline int64_t walk(const WalkTree& tree, RayRecord& ray, const Leaves& testLeaf, Entry* stack) {
  double tnear = ray.minDistance;
  double tfar = std::min(ray.maxDistance, ray.hit.distance);
  const float* box = tree.box;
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
  if (!(tnear <= tfar * (1.0 + 1.0 / 1048576.0))) return -1;

  const int culling = ray.faceCulling & 3;
  const SDTreeNode* node = tree.root;
  const double ox = ray.origin[0], oy = ray.origin[1], oz = ray.origin[2];
  const double origin[3] = {ox, oy, oz};
  const double inv[3] = {ray.invDirection[0], ray.invDirection[1], ray.invDirection[2]};
  // Bit a: the near child's place in a pair on axis a (the far one's is the
  // other): the child below the plane unless the direction's component is
  // negative. Read from a register, it keeps a memory load out of the chain
  // from one node to the next.
  const unsigned nearBits = unsigned(ray.dirSign[0] != 0) | unsigned(ray.dirSign[1] != 0) << 1 |
                            unsigned(ray.dirSign[2] != 0) << 2;
  int visited = 0;
  int sp = 0;
  int64_t hitFace = -1;
  for (;;) {
    visited++;
    if (!node->isLeaf()) {
      const int a = node->tag();
      const double t = (double(node->split) - origin[a]) * inv[a];
      const SDTreeNode* children = node->children();
      const ptrdiff_t nearSide = (nearBits >> a) & 1;
      const SDTreeNode* nearChild = children + nearSide;
      const SDTreeNode* farChild = children + (1 - nearSide);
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
      __builtin_prefetch(tree.flatFaces + first);
      // Widened so that a face lying in a split plane is found from both sides;
      // never beyond the ray's own range.
      ray.testStart = std::max(ray.minDistance, tnear * 0.99999 - 1e-5);
      ray.testEnd = std::min(std::min(ray.hit.distance, ray.maxDistance), tfar * 1.00001 + 1e-5);
      const int hitIndex = testLeaf(blocks, n, ray, culling);
      if (hitIndex >= 0) {
        hitFace = int64_t(first) + hitIndex;
        // The hit's record is read next, by its generator: asked for now,
        // it arrives while the walk finishes.
        __builtin_prefetch(tree.flatFaces[hitFace]);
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
  return hitFace;
}

// The walk's stack lies on the frame of the form's entry: a local array
// unless the tree is deeper than usual. Empty-space cuts keep the level, so
// the depth is not bounded by maxLevels (faces lying in many parallel planes,
// as walls and floors do, are cut off one plane at a time), only by
// maxTreeDepth.
constexpr int localEntries = 256;

__attribute__((flatten)) int64_t walkSse2(const WalkTree& tree, RayRecord& ray) {
  Entry local[localEntries];
  Entry* stack = local;
  if (tree.maxDepth >= localEntries)
    stack = static_cast<Entry*>(__builtin_alloca(sizeof(Entry) * (size_t(tree.maxDepth) + 1)));
  return walk(tree, ray, Sse2Leaves{leafblocks::LeafRay(ray)}, stack);
}

__attribute__((target("avx2"), flatten)) int64_t walkAvx2(const WalkTree& tree, RayRecord& ray) {
  Entry local[localEntries];
  Entry* stack = local;
  if (tree.maxDepth >= localEntries)
    stack = static_cast<Entry*>(__builtin_alloca(sizeof(Entry) * (size_t(tree.maxDepth) + 1)));
  return walk(tree, ray, Avx2Leaves{leafblocks::LeafRay(ray)}, stack);
}

}  // namespace

SDTB_TEMPLATE
int SDTB::intersect(RayRecord& ray, int) const {
  if (!root) return 0;
  const WalkTree tree{root, &sceneBox.pmin.x, maxDepth, reinterpret_cast<const void* const*>(flatFaces)};
  // The leaf test's wide form where the processor has AVX2; same answers.
  const int64_t hitFace = haveAvx2() ? walkAvx2(tree, ray) : walkSse2(tree, ray);
  if (hitFace < 0) return 0;
  ray.hit.primitive = flatFaces[hitFace];
  return ray.hit.distance <= ray.maxDistance ? 1 : 0;
}


template int DefaultSDTreeBunch::intersect(RayRecord&, int) const;

}  // namespace TeskRaycast
