// The static face tree's walk: front to back through the packed nodes, each
// leaf's faces through the prefilter's blocks and the exact face test.
#include "geometry/facetrees/SDTreeFaces.h"
#include "geometry/facetrees/TreeBuildSupport.h"

namespace TUtils {

using namespace sdtree;

template <class F, int A, int B>
int SDTree<F, A, B>::intersect(TreeRayQuery& q) const {
  TreeRayHit* hit = q.hit;
  double best = std::min(double(1e30f), q.rayEnd);
  hit->distance = best;
  const bool enters = q.clipToBox(bounds);
  if (!root || !enters) return 0;
  const double low = q.low, high = q.high;

  struct Entry {
    const SDTreeNode* node;
    double start, end;
  };
  Entry stack[treeWalkStackSize];
  int sp = 0;
  const SDTreeNode* node = walkNodes ? walkNodes : root;
  double start = low, end = high;
  int found = 0;
  const int32_t skip = int32_t(q.skipId);
  PrefilterRay pray;
  pray.set(q.origin, q.direction);
  for (;;) {
    while (!node->isLeaf()) {
      const int a = node->axis();
      const SDTreeNode* children = node->children();
      const double tsplit = (double(node->split) - q.origin[a]) * q.invDirection[a];
      const int s = q.signs[a];
      // Without branches (the choice is hard to predict): the far child is
      // always written above the stack top, and kept only when the ray
      // crosses the split inside the interval.
      const bool both = (tsplit - start) * (tsplit - end) <= 0;
      stack[sp] = Entry{children + (1 - s), tsplit, end};
      sp += int(both);
      end = both ? tsplit : end;
      node = children + (both ? s : (s ^ int(tsplit < start)));
    }
    if (node->count > 0) {
      double lo = std::max(q.rayStart, start * 0.99999 - 1e-5);
      double hi = std::min(best, end * 1.00001 + 1e-5);
      F* const* list = node->template leafFaces<F>();
      const int count = node->count;
      if (leafBlocks) {
        __builtin_prefetch(list + count - 1);  // read on a hit
        // The blocks hold the faces last first, the order they are tested
        // in; only the prefilter's candidates get the exact test. A hit
        // narrows the interval, so the next block is filtered against it.
        const SDLeafBlock* block = leafBlocks + node->firstBlock;
        PrefilterSpan span = PrefilterSpan::make(lo, hi);
        for (int base = 0; base < count; base += TrianglePrefilter::width, block++) {
          const TrianglePrefilter& tris = block->triangles;
          uint32_t mask = tris.candidates(pray, span);
          while (mask) {
            const int i = __builtin_ctz(mask);
            mask &= mask - 1;
            if (int32_t(uint32_t(block->index[i]) + uint32_t(q.idBase)) == skip) continue;
            const int k = count - 1 - (base + i);
            // A lane holds the face's own values unless the block could not
            // judge them; then they are read from the face.
            Vector p0, e1, e2;
            if (tris.always & (1u << i)) {
              faceEdges(list[k], mesh, p0, e1, e2);
            } else {
              p0 = Vector(tris.p0[0][i], tris.p0[1][i], tris.p0[2][i]);
              e1 = Vector(tris.e1[0][i], tris.e1[1][i], tris.e1[2][i]);
              e2 = Vector(tris.e2[0][i], tris.e2[1][i], tris.e2[2][i]);
            }
            double n[3];
            crossDouble(e1, e2, n);  // as a face's stored normal is formed
            double distance;
            float b1, b2;
            if (staticFaceTest(p0, e1, e2, n, q, lo, hi, distance, b1, b2)) {
              const F* face = list[k];
              best = hi = distance;
              hit->set(face, distance, b1, b2);
              found = 1;
              span = PrefilterSpan::make(lo, hi);
            }
          }
        }
      } else {
        // The faces are read a chunk at a time before any is tested: the
        // reads of one chunk do not wait for each other (or for the tests'
        // branches), which matters since each face is a chain of dependent
        // loads.
        constexpr int chunk = 16;
        Vector p0[chunk], e1[chunk], e2[chunk];
        for (int top = count; top > 0; top -= chunk) {
          const int first = std::max(0, top - chunk), m = top - first;
          for (int k = 0; k < m; k++) faceEdges(list[first + k], mesh, p0[k], e1[k], e2[k]);
          for (int k = m - 1; k >= 0; k--) {
            const F* face = list[first + k];
            if (int32_t(uint32_t(face->index) + uint32_t(q.idBase)) == skip) continue;
            double n[3];
            faceNormal(face, e1[k], e2[k], n);
            double distance;
            float b1, b2;
            if (staticFaceTest(p0[k], e1[k], e2[k], n, q, lo, hi, distance, b1, b2)) {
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
    if (top.start > best) break;
    node = top.node;
    start = top.start;
    end = top.end;
  }
  q.low = start;
  q.high = end;
  return found;
}

template int SDTree<TexFace, 20000, 20000>::intersect(TreeRayQuery&) const;
template int SDTree<MeshInfoFace, 1000, 1000>::intersect(TreeRayQuery&) const;

}  // namespace TUtils
