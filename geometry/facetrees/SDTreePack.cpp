// Packing the built static face tree for its walk: the nodes in one
// depth-first array, the leaves' faces in blocks of eight for the prefilter.
#include "geometry/facetrees/SDTreeFaces.h"
#include "geometry/facetrees/TreeBuildSupport.h"
#include "geometry/treekit/AlignedArrays.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace TUtils {

using namespace sdtree;

// Copies the nodes into one array in depth-first order: a walk that goes to
// the near child and on down finds the next pair close by.
template <class F, int A, int B>
void SDTree<F, A, B>::layoutWalkNodes() {
  int64_t total = 1;
  std::vector<const SDTreeNode*> pending{root};
  while (!pending.empty()) {
    const SDTreeNode* node = pending.back();
    pending.pop_back();
    if (node->isLeaf()) continue;
    total += 2;
    pending.push_back(node->children());
    pending.push_back(node->children() + 1);
  }
  void* memory = walkArrayAlloc(size_t(total) * sizeof(SDTreeNode));
  if (!memory) return;  // the walk then reads the nodes in place
  walkNodes = static_cast<SDTreeNode*>(memory);
  walkNodeCount = total;
  int64_t next = 1;
  new (&walkNodes[0]) SDTreeNode(*root);
  std::vector<SDTreeNode*> copies{&walkNodes[0]};
  while (!copies.empty()) {
    SDTreeNode* copy = copies.back();
    copies.pop_back();
    if (copy->isLeaf()) continue;
    const SDTreeNode* from = copy->children();
    SDTreeNode* pair = &walkNodes[next];
    next += 2;
    new (&pair[0]) SDTreeNode(from[0]);
    new (&pair[1]) SDTreeNode(from[1]);
    copy->link = reinterpret_cast<uintptr_t>(pair) | uintptr_t(copy->axis());
    copies.push_back(&pair[1]);
    copies.push_back(&pair[0]);  // the lower child's subtree comes first
  }
}

// Copies every leaf's faces into blocks of 8 in the order the walk tests them
// (from the last face of the leaf), the leaves in depth-first order.
template <class F, int A, int B>
void SDTree<F, A, B>::buildLeafBlocks() {
  freeLeafBlocks();
  if (!root) return;
  layoutWalkNodes();
  SDTreeNode* const top = walkNodes ? walkNodes : root;
  constexpr int width = TrianglePrefilter::width;
  std::vector<SDTreeNode*> pending;
  int64_t total = 0;
  pending.push_back(top);
  while (!pending.empty()) {
    SDTreeNode* node = pending.back();
    pending.pop_back();
    if (!node->isLeaf()) {
      pending.push_back(node->children() + 1);
      pending.push_back(node->children());
    } else if (node->count > 0) {
      total += (node->count + width - 1) / width;
    }
  }
  if (total == 0 || total > int64_t(UINT32_MAX)) return;
  void* memory = walkArrayAlloc(size_t(total) * sizeof(SDLeafBlock));
  if (!memory) return;  // the walk then tests every face
  leafBlocks = static_cast<SDLeafBlock*>(memory);
  leafBlockCount = total;
  uint32_t next = 0;
  pending.push_back(top);
  while (!pending.empty()) {
    SDTreeNode* node = pending.back();
    pending.pop_back();
    if (!node->isLeaf()) {
      pending.push_back(node->children() + 1);
      pending.push_back(node->children());
      continue;
    }
    if (node->count <= 0) continue;
    node->firstBlock = next;
    F* const* list = node->template leafFaces<F>();
    for (int base = 0; base < node->count; base += width) {
      SDLeafBlock* block = new (&leafBlocks[next++]) SDLeafBlock;
      block->triangles.clear();
      for (int i = 0; i < width; i++) {
        block->index[i] = 0;
        if (base + i >= node->count) continue;
        const F* face = list[node->count - 1 - (base + i)];
        Vector p0, e1, e2;
        faceEdges(face, mesh, p0, e1, e2);
        block->triangles.setEdges(i, p0, e1, e2);
        block->index[i] = face->index;
      }
    }
  }
}

template void SDTree<TexFace, 20000, 20000>::layoutWalkNodes();
template void SDTree<TexFace, 20000, 20000>::buildLeafBlocks();
template void SDTree<MeshInfoFace, 1000, 1000>::layoutWalkNodes();
template void SDTree<MeshInfoFace, 1000, 1000>::buildLeafBlocks();

}  // namespace TUtils
