// The motion-blur face tree's walk: front to back through the nodes at the
// ray's time, each leaf's faces moved to that time for the prefilter and the
// exact face test.
#include "geometry/facetrees/MBTreeFaces.h"
#include "geometry/facetrees/TreeBuildSupport.h"

namespace TUtils {

using namespace mbtree;

namespace {

// Two-sided test of the triangle (first corner, two edges) at the ray's
// time; accepts a distance in [lo, hi], ends included.
inline bool movedFaceTest(const Vector& p0, const Vector& e1, const Vector& e2, const TreeRayQuery& q, double lo,
                          double hi, double& distance, float& b1out, float& b2out) {
  const double n[3] = {double(e1.y) * e2.z - double(e2.y) * e1.z, double(e1.z) * e2.x - double(e2.z) * e1.x,
                       double(e1.x) * e2.y - double(e2.x) * e1.y};
  const double d[3] = {q.direction[0], q.direction[1], q.direction[2]};
  const double D = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
  // Zero for a ray parallel to the plane and for a triangle without area; the division below needs
  // it nonzero.
  if (D == 0) return false;
  const double delta[3] = {p0.x - q.origin[0], p0.y - q.origin[1], p0.z - q.origin[2]};
  const double L = n[0] * delta[0] + n[1] * delta[1] + n[2] * delta[2];
  // Compares the distance L / D with both ends before dividing; both factors change sign together
  // when D is negative. With D = -2, L = -6, lo = 0 and hi = 5 the product is 4 * -6, so distance
  // 3 passes.
  if ((L - hi * D) * (L - lo * D) > 0) return false;
  const double r = 1.0 / D;
  const double c[3] = {delta[1] * d[2] - delta[2] * d[1], delta[2] * d[0] - delta[0] * d[2],
                       delta[0] * d[1] - delta[1] * d[0]};
  const float b1 = float((e2.x * c[0] + e2.y * c[1] + e2.z * c[2]) * r);
  if (b1 * b1 > b1) return false;
  const float b2 = float(-r * (e1.x * c[0] + e1.y * c[1] + e1.z * c[2]));
  // With b1 already in [0, 1], this rejects b2 below 0 or above 1 - b1: for b1 = 0.3 and b2 = 0.8
  // it is -0.1 * 0.8.
  if ((1 - b1 - b2) * b2 < 0) return false;
  distance = L * r;
  b1out = b1;
  b2out = b2;
  return true;
}

// The same from the corners at times 0 and 1, moved to the ray's time.
inline bool movingFaceTest(const Vector a[3], const Vector b[3], const TreeRayQuery& q, double lo, double hi,
                           double& distance, float& b1out, float& b2out) {
  const float time = q.time;
  // Positive outside [0, 1] and zero at both ends, which are thus accepted.
  if ((time - 1) * time > 0) return false;
  Vector p[3];
  for (int i = 0; i < 3; i++) p[i] = a[i] + (b[i] - a[i]) * time;
  return movedFaceTest(p[0], p[1] - p[0], p[2] - p[0], q, lo, hi, distance, b1out, b2out);
}

}  // namespace

template <class F, int A, int B>
int MBTree<F, A, B>::intersect(TreeRayQuery& q) const {
  TreeRayHit* hit = q.hit;
  double best = std::min(double(1e30f), q.rayEnd);
  // Set before the early return, so a miss leaves the far limit here.
  hit->distance = best;
  const bool enters = q.clipToBox(bounds.box);
  if (!root || !enters) return 0;
  const double low = q.low, high = q.high;

  struct Entry {
    const MBTreeNode* node;
    double start, end;
  };
  // Each split passed on the way down adds at most one entry, so the stack must hold as many as
  // the deepest path has splits.
  Entry stack[treeWalkStackSize];
  int sp = 0;
  const MBTreeNode* node = root;
  double start = low, end = high;
  int found = 0;
  const double time = q.time;
  const uint64_t skip = uint64_t(q.skipId);
  // A face is passed over when its address, xored with idBase shifted up 16 bits, equals skipId.
  const uint64_t idMask = uint64_t(uint32_t(q.idBase)) << 16;
  // The prefilter needs a time in [0, 1] (outside it the face test rejects
  // every face; a NaN time is left to the face test).
  const float qt = q.time;
  const bool prefilter = leafBlocks && (qt - 1) * qt <= 0;
  PrefilterRay pray;
  if (prefilter) pray.set(q.origin, q.direction);
  for (;;) {
    while (node && !node->isLeaf()) {
      const int a = node->kind;
      if (a == MBTreeNode::timeSplit) {
        // One child covers the ray's single time, so nothing is stacked and the interval stays; a
        // time equal to split goes to the lower child.
        node = node->split < q.time ? node->second : node->first;
        continue;
      }
      // Moves the ray's origin back by the node's motion instead of moving the plane. With split
      // 5, velocity 2, time 0.5, origin 0 and direction 1, the origin becomes -1 and tsplit 6,
      // where the moved plane is.
      const double origin = q.origin[a] - double(node->velocity[a]) * time;
      const double tsplit = (double(node->split) - origin) * q.invDirection[a];
      const int s = q.signs[a];
      const MBTreeNode* nearChild = s ? node->second : node->first;
      const MBTreeNode* farChild = s ? node->first : node->second;
      if ((tsplit - start) * (tsplit - end) <= 0) {
        if (farChild) stack[sp++] = Entry{farChild, tsplit, end};
        end = tsplit;
        node = nearChild;
      } else {
        // The interval lies on one side of the plane. For a positive direction, tsplit 1 before
        // start 2 gives 0 ^ 1, the upper child; tsplit 9 past end 8 gives the lower one.
        node = (s ^ int(tsplit < start)) ? node->second : node->first;
      }
    }
    if (node) {
      // Widened a little so that rounding at a plane does not lose a face lying on it, but kept
      // within the ray and the best hit.
      double lo = std::max(q.rayStart, start * 0.99999 - 1e-5);
      double hi = std::min(best, end * 1.00001 + 1e-5);
      F* const* list = static_cast<F* const*>(node->faces);
      if (prefilter) {
        // Only the prefilter's candidates, in the leaf's order, get the exact
        // test; a hit narrows the interval for the next block.
        const MBLeafBlock* block = leafBlocks + node->firstBlock;
        PrefilterSpan span = PrefilterSpan::make(lo, hi);
        TrianglePrefilter moved;
        for (int base = 0; base < node->count; base += MBLeafBlock::width, block++) {
          block->atTime(q.time, moved);
          uint32_t mask = moved.candidates(pray, span);
          while (mask) {
            const int i = __builtin_ctz(mask);
            mask &= mask - 1;
            const F* face = static_cast<const F*>(block->face[i]);
            if ((uint64_t(reinterpret_cast<uintptr_t>(face)) ^ idMask) == skip) continue;
            double distance;
            float b1, b2;
            bool accepted;
            if (moved.always & (1u << i)) {
              Vector pa[3], pb[3];
              faceSamples(face, mesh, pa, pb);
              accepted = movingFaceTest(pa, pb, q, lo, hi, distance, b1, b2);
            } else {
              accepted = movedFaceTest(Vector(moved.p0[0][i], moved.p0[1][i], moved.p0[2][i]),
                                       Vector(moved.e1[0][i], moved.e1[1][i], moved.e1[2][i]),
                                       Vector(moved.e2[0][i], moved.e2[1][i], moved.e2[2][i]), q, lo, hi, distance,
                                       b1, b2);
            }
            if (accepted) {
              best = hi = distance;
              hit->set(face, distance, b1, b2);
              found = 1;
              // The rest of this mask was found with the wider span; the exact test holds those
              // faces to the new hi.
              span = PrefilterSpan::make(lo, hi);
            }
          }
        }
      } else {
        // Read a chunk of faces before testing any (see SDTree::intersect).
        constexpr int chunk = 8;
        Vector pa[chunk][3], pb[chunk][3];
        for (int first = 0; first < node->count; first += chunk) {
          const int m = std::min(chunk, node->count - first);
          for (int k = 0; k < m; k++) faceSamples(list[first + k], mesh, pa[k], pb[k]);
          for (int k = 0; k < m; k++) {
            const F* face = list[first + k];
            if ((uint64_t(reinterpret_cast<uintptr_t>(face)) ^ idMask) == skip) continue;
            double distance;
            float b1, b2;
            if (movingFaceTest(pa[k], pb[k], q, lo, hi, distance, b1, b2)) {
              best = hi = distance;
              hit->set(face, distance, b1, b2);
              found = 1;
            }
          }
        }
      }
    }
    if (sp == 0) break;
    const Entry& top = stack[--sp];
    // Entries deeper in the stack start no nearer than this one, so they lie beyond the best hit
    // as well.
    if (top.start > best) break;
    node = top.node;
    start = top.start;
    end = std::min(top.end, best);
  }
  // The query keeps the interval of the last node visited, which need not be the one with the hit.
  q.low = start;
  q.high = end;
  return found;
}

template int MBTree<MeshInfoFace_mb, 1000, 1000>::intersect(TreeRayQuery&) const;

}  // namespace TUtils
