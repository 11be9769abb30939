// Packing the built tree for the walk: the leaves' faces into one flat array,
// the nodes into one depth-first array, each leaf's faces into blocks.
#include "raycast/rayserver/SDTreeBunchBuild.h"

#include "geometry/treekit/AlignedArrays.h"

#include <cstdlib>
#include <vector>

namespace TeskRaycast {

using namespace sdtreebuild;

// Turns the finished build into compact arrays for the walk. flattenLeafFaces() has to run first,
// since packTree() finds each leaf's faces by index in the flat array. packTree() then copies
// nodes depth first, rewrites their pointers and releases the build nodes.
SDTB_TEMPLATE
bool SDTB::flattenLeafFaces() {
  CriticalSectionGuard guard(leafLock);
  numTreeFaces = leafFaces.count();
  flatArrayFree(flatFaces);
  flatFaces = static_cast<Triangle**>(flatArrayAlloc(size_t(numTreeFaces)));
  if (flatFaces) {
    Triangle** out = flatFaces;
    for (auto* b = leafFaces.firstBlock(); b; b = b->next) {
      std::memcpy(out, b->elements, sizeof(Triangle*) * size_t(b->used));
      out += b->used;
    }
  }
  // Released even when the allocation failed; the false result then tells the caller that no leaf
  // faces are left.
  leafFaces.freeAll();
  return flatFaces != nullptr;
}

SDTB_TEMPLATE
bool SDTB::packTree() {
  const int count = nodes.count();
  if (!root || count < 1) return false;
  // The root alone in entry 0, entry 1 unused, pairs from entry 2 on.
  const size_t entries = size_t(count) + 1;
  // A root with two leaves has count 3 and needs 4 entries: the root in 0, the gap in 1, the pair
  // in 2 and 3.
  auto* packed = static_cast<SDTreeNode*>(walkArrayAlloc(sizeof(SDTreeNode) * entries));
  auto* blocks = static_cast<LeafFaceBlock*>(walkArrayAlloc(sizeof(LeafFaceBlock) * size_t(numLeafBlocks)));
  // Nothing of the built tree has been changed yet, so a failure leaves root and its nodes as they
  // were.
  if (!packed || !blocks) {
    std::free(packed);
    std::free(blocks);
    return false;
  }
  struct Pending {
    const SDTreeNode* from;
    SDTreeNode* to;
  };
  // At most one pending right child per level of the deepest path, plus one.
  std::vector<Pending> pending;
  pending.reserve(size_t(maxDepth) + 2);
  packed[0] = *root;
  packed[1] = SDTreeNode();
  size_t next = 2;
  int64_t nextBlock = 0;
  pending.push_back(Pending{root, packed});
  while (!pending.empty()) {
    const Pending p = pending.back();
    pending.pop_back();
    if (p.from->isLeaf()) {
      const int n = int(p.from->count);
      // An empty leaf takes no block and keeps the word copied from its build node.
      if (n == 0) continue;
      LeafFaceBlock* b = blocks + nextBlock;
      Triangle* const* faces = flatFaces + p.from->first;
      for (int i = 0; i < n; i++) b[i / LeafFaceBlock::width].set(i % LeafFaceBlock::width, faces[i]->p, int32_t(faces[i]->id));
      // Clears the unused places of the last block; a count that fills it exactly clears none.
      for (int i = n; i % LeafFaceBlock::width; i++) b[i / LeafFaceBlock::width].clear(i % LeafFaceBlock::width);
      p.to->word = uint64_t(uintptr_t(b)) | 3;
      nextBlock += (n + LeafFaceBlock::width - 1) / LeafFaceBlock::width;
      continue;
    }
    const SDTreeNode* children = p.from->children();
    SDTreeNode* pair = packed + next;
    next += 2;
    pair[0] = children[0];
    pair[1] = children[1];
    // Only the pointer changes; the split position came with the copy and the axis tag is carried
    // over.
    p.to->word = uint64_t(uintptr_t(pair)) | uint64_t(p.from->tag());
    // The right child is pushed first so that the left is popped next and its subtree follows its
    // parent's pair directly.
    pending.push_back(Pending{children + 1, pair + 1});
    pending.push_back(Pending{children, pair});
  }
  numPackedNodes = count;
  packedNodes = packed;
  packedBlocks = blocks;
  // The root must leave the build nodes before freeAll() releases them.
  root = packed;
  CriticalSectionGuard guard(leafLock);
  nodes.freeAll();
  return true;
}


template bool DefaultSDTreeBunch::flattenLeafFaces();
template bool DefaultSDTreeBunch::packTree();

}  // namespace TeskRaycast
