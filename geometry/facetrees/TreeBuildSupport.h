// Internal to the face trees' sources: what the static and the motion-blur
// builds share.
#pragma once
#include "framework/base/Box.h"
#include "framework/base/MemoryDiagnostics.h"
#include "framework/SequenceBlockList.h"
#include "platform/core/ProgressCallback.h"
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

// The build steps the static and the motion-blur tree share, over what
// their records are; `tree` names the tree in the error line a short list
// gives ("[SDTree] Error!").

// An idle worker for the far subtree of a node of count records in a
// threaded build (more than 1500, and fewer jobs than workers); null when
// none.
template <class Worker>
Worker* claimIdleWorker(const TreeBuildPool& pool, Worker* workers, int workerCount, int count) {
  if (!(pool.threaded() && workers && count > 1500 && pool.pending() < workerCount && workerCount > 0)) return nullptr;
  for (int i = 0; i < workerCount; i++)
    if (workers[i].tryAcquire()) return &workers[i];
  return nullptr;
}

// Copies the faces of a leaf's count records into array; answers how many
// there were (fewer only when the list ran short).
template <class Face, class Record>
int copyLeafFaces(Face** array, const SequenceBlockList<Record>* list, int count, const char* tree) {
  BlockCursor<Record> read(list);
  int copied = 0;
  for (; copied < count; copied++) {
    Record* r = read.next();
    if (!r) {
      debugPrintf("[%s] Error!\n", tree);
      break;
    }
    array[copied] = r->face;
  }
  return copied;
}

// Distributes a node's count records at a plane: the near ones stay in the
// list from its start, the far ones go to farTarget, and a record across
// the plane is clipped into its part on each side. Policy:
//   int side(const Record&)   -1: wholly near, 1: wholly far, 0: across
//   void clip(const Record&, Record& nearPart, Record& farPart, bool& keepNear, bool& keepFar)
// False when the build was aborted meanwhile.
template <class Record, class Policy>
bool partitionRecords(SequenceBlockList<Record>* list, int count, SequenceBlockList<Record>* farTarget,
                      ProgressCallback* progress, int& nearCount, int& farCount, const char* tree,
                      const Policy& policy) {
  BlockCursor<Record> read(list), write(list);
  for (int i = 0; i < count; i++) {
    Record* r = read.next();
    if (!r) {
      debugPrintf("[%s] Error!\n", tree);
      break;
    }
    const Record rec = *r;
    const int side = policy.side(rec);
    if (side < 0) {
      *write.next() = rec;
      nearCount++;
    } else if (side > 0) {
      *farTarget->newElementUnlocked() = rec;
      farCount++;
    } else {
      Record nearPart = rec, farPart = rec;
      bool keepNear = false, keepFar = false;
      policy.clip(rec, nearPart, farPart, keepNear, keepFar);
      int kept = 0;
      if (keepFar) {
        *farTarget->newElementUnlocked() = farPart;
        farCount++;
        kept++;
      }
      if (keepNear) {
        *write.next() = nearPart;
        nearCount++;
        kept++;
      }
      if (progress) progress->addProgressTotal(kept - 1);
    }
    if (progress && progress->getAbort()) return false;
  }
  return true;
}

// After the near subtree's build, brings the far side's records back from
// the end of storage to the start of list; answers how many came back.
template <class Record>
int takeBackFarRecords(SequenceBlockList<Record>* list, SequenceBlockList<Record>* storage, int count,
                       const char* tree) {
  BlockCursor<Record> write(list);
  for (int i = 0; i < count; i++) {
    Record* from = storage->popLast();
    Record* to = write.next();
    if (!from || !to) {
      debugPrintf("[%s] Error!\n", tree);
      return i;
    }
    *to = *from;
  }
  return count;
}

}  // namespace TUtils
