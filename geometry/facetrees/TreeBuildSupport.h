// Internal to the face trees' sources: what the static and the motion-blur
// builds share.
#pragma once
#include "framework/base/Box.h"
#include "framework/SequenceBlockList.h"
#include "geometry/facetrees/TreeBuildWorker.h"
#include "geometry/treekit/TreeBuildHelpers.h"

#include <cmath>

namespace TUtils {

template <class Tree, class Record>
void TreeBuildWorker<Tree, Record>::init(Tree* t, ProgressCallback* p) {
  tree = t;
  progress = p;
  busy = 0;
}

template <class Tree, class Record>
int TreeBuildWorker<Tree, Record>::tryAcquire() {
  return tree->pool.tryClaim(*this) ? 1 : 0;
}

template <class Tree, class Record>
void TreeBuildWorker<Tree, Record>::start() {
  tree->pool.start(*this);  // without a thread manager the calling thread builds everything itself
}

template <class Tree, class Record>
void TreeBuildWorker<Tree, Record>::subtreeDone() {
  records.rewind();
  tree->pool.finish(*this);
}

template <class Tree, class Record>
void TreeBuildWorker<Tree, Record>::releaseData() {
  records.freeAllUnlocked();
  tree = nullptr;
  progress = nullptr;
}

// A cursor over the used elements of a block list from its first block,
// independent of the list's own iteration cursor (a node's distribution
// reads and writes the same list with two of them).
template <class T>
struct BlockCursor {
  _SequenceBlock<T>* block;
  int index = 0;
  explicit BlockCursor(const SequenceBlockList<T>* list) : block(list->firstBlock()) {}
  T* next() {
    while (block && index >= block->used) {
      block = block->next;
      index = 0;
    }
    return block ? &block->elements[index++] : nullptr;
  }
};

// The face-count limit under which a node at a split level becomes a leaf.
inline float treeLeafLimit(int level, int maxLevels, float faceLevelCoef) {
  if (2 * level < maxLevels) return float(level) * faceLevelCoef + 1.0f;
  return float(level) * float(level - maxLevels / 2 + 1) * faceLevelCoef + 1.0f;
}

// The walks keep one stack entry per inner node on the current path, and a
// node deeper than the depth limit is always a leaf; the builds never let the
// depth limit exceed this, whatever maxLevels says.
constexpr int treeWalkStackSize = 128;

}  // namespace TUtils
