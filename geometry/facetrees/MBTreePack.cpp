// Packing the built motion-blur face tree for its walk: each leaf's faces in
// blocks of eight (corners at time 0 and their motion) for the prefilter.
#include "geometry/facetrees/MBTreeFaces.h"
#include "geometry/treekit/AlignedArrays.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace TUtils {

using namespace mbtree;

// Works on four lanes at a time, so the eight lanes take two rounds, h = 0 and h = 4; memcpy moves
// them without asking for 16-byte alignment.
void MBLeafBlock::atTime(float t, TrianglePrefilter& out) const {
  typedef float V __attribute__((vector_size(16)));
  for (int h = 0; h < width; h += 4) {
    V p[3][3];
    for (int c = 0; c < 3; c++)
      for (int a = 0; a < 3; a++) {
        V s, m;
        std::memcpy(&s, &start[c][a][h], sizeof(V));
        std::memcpy(&m, &motion[c][a][h], sizeof(V));
        p[c][a] = s + m * t;  // as the face test moves a corner
      }
    for (int a = 0; a < 3; a++) {
      // The edges come from the moved corners, in the same order of float steps as movingFaceTest,
      // so the walk can give them straight to movedFaceTest.
      const V e1 = p[1][a] - p[0][a], e2 = p[2][a] - p[0][a];
      std::memcpy(&out.p0[a][h], &p[0][a], sizeof(V));
      std::memcpy(&out.e1[a][h], &e1, sizeof(V));
      std::memcpy(&out.e2[a][h], &e2, sizeof(V));
    }
  }
  out.count = count;
  out.always = always;
}

// Copies every leaf's faces into blocks of 8 in the leaf's order, the leaves
// in depth-first order.
template <class F, int A, int B>
void MBTree<F, A, B>::buildLeafBlocks() {
  freeLeafBlocks();
  constexpr int width = MBLeafBlock::width;
  std::vector<MBTreeNode*> pending;
  int64_t total = 0;
  // The first pass counts blocks and the second fills them. Both visit the leaves in the same
  // order, so next ends at total.
  for (int pass = 0; pass < 2; pass++) {
    uint32_t next = 0;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
      MBTreeNode* node = pending.back();
      pending.pop_back();
      if (!node->isLeaf()) {
        // Pushed before the lower child so that the lower one is popped, and its subtree finished,
        // first.
        if (node->second) pending.push_back(node->second);
        if (node->first) pending.push_back(node->first);
        continue;
      }
      if (node->count <= 0) continue;
      if (pass == 0) {
        // Rounded up, as leaves do not share a block: 17 faces take (17 + 7) / 8 = 3 blocks, the
        // last with one face.
        total += (node->count + width - 1) / width;
        continue;
      }
      node->firstBlock = next;
      F* const* list = static_cast<F* const*>(node->faces);
      for (int base = 0; base < node->count; base += width) {
        MBLeafBlock* block = new (&leafBlocks[next++]) MBLeafBlock;
        std::memset(block, 0, sizeof(MBLeafBlock));
        for (int i = 0; i < width && base + i < node->count; i++) {
          const F* face = list[base + i];
          Vector a[3], b[3];
          faceSamples(face, mesh, a, b);
          Vector motion[3];
          bool ok = true;
          for (int c = 0; c < 3; c++) {
            motion[c] = b[c] - a[c];
            // The difference of two finite corners can still overflow to infinity, so the motion
            // is checked as well as the corner.
            for (int k = 0; k < 3; k++)
              ok = ok && std::isfinite(a[c][k]) && std::fabs(a[c][k]) <= 0x1p62f && std::isfinite(motion[c][k]) &&
                   std::fabs(motion[c][k]) <= 0x1p62f;
          }
          // Recorded even for a lane marked always, since the walk needs the face to read its
          // corners from the mesh.
          block->face[i] = face;
          block->count = uint32_t(i + 1);
          if (!ok) {
            block->always |= 1u << i;
            continue;
          }
          for (int c = 0; c < 3; c++)
            for (int k = 0; k < 3; k++) {
              block->start[c][k][i] = a[c][k];
              block->motion[c][k][i] = motion[c][k];
            }
        }
      }
    }
    if (pass == 0) {
      // firstBlock has 32 bits, so a larger total gets no blocks.
      if (total == 0 || total > int64_t(UINT32_MAX)) return;
      void* memory = walkArrayAlloc(size_t(total) * sizeof(MBLeafBlock));
      if (!memory) return;  // the walk then tests every face
      leafBlocks = static_cast<MBLeafBlock*>(memory);
      leafBlockCount = total;
    }
  }
}

template void MBTree<MeshInfoFace_mb, 1000, 1000>::buildLeafBlocks();

}  // namespace TUtils
