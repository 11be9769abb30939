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

template <class Tree, class Record, class Node, class Bounds>
void TreeBuildWorker<Tree, Record, Node, Bounds>::run() {
  if (!tree) return;
  tree->buildNode(node, bounds, &records, records.countUnlocked(), level, progress, &records, depth);
  subtreeDone();
}

template <class Tree, class Record, class Node, class Bounds>
void TreeBuildWorker<Tree, Record, Node, Bounds>::init(Tree* t, ProgressCallback* p) {
  tree = t;
  progress = p;
  busy = 0;
}

template <class Tree, class Record, class Node, class Bounds>
int TreeBuildWorker<Tree, Record, Node, Bounds>::tryAcquire() {
  return tree->pool.tryClaim(*this) ? 1 : 0;
}

template <class Tree, class Record, class Node, class Bounds>
void TreeBuildWorker<Tree, Record, Node, Bounds>::start() {
  tree->pool.start(*this);  // without a thread manager the calling thread builds everything itself
}

template <class Tree, class Record, class Node, class Bounds>
void TreeBuildWorker<Tree, Record, Node, Bounds>::subtreeDone() {
  records.rewind();
  tree->pool.finish(*this);
}

template <class Tree, class Record, class Node, class Bounds>
void TreeBuildWorker<Tree, Record, Node, Bounds>::releaseData() {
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

// Calls fn on each of a node's count records in order; answers how many
// there were (fewer only when the list ran short, which the error line says).
template <class Record, class Fn>
int forEachRecord(const SequenceBlockList<Record>* list, int count, const char* tree, Fn fn) {
  BlockCursor<Record> read(list);
  for (int i = 0; i < count; i++) {
    Record* r = read.next();
    if (!r) {
      debugPrintf("[%s] Error!\n", tree);
      return i;
    }
    fn(*r);
  }
  return count;
}

// Copies the faces of a leaf's count records into array; answers how many
// there were (fewer only when the list ran short).
template <class Face, class Record>
int copyLeafFaces(Face** array, const SequenceBlockList<Record>* list, int count, const char* tree) {
  int copied = 0;
  return forEachRecord(list, count, tree, [&](const Record& r) { array[copied++] = r.face; });
}

// True when a node of this size is smaller than a split may make a node:
// its diagonal below minSize.
inline bool belowLeafSize(const Vector& nodeSize, float minSize) {
  const float diagonal2 = nodeSize.x * nodeSize.x + nodeSize.y * nodeSize.y + nodeSize.z * nodeSize.z;
  return minSize * minSize > diagonal2;
}

// A node's extent along one axis of its split, and its faces' extent: where
// a cut may go. examine: whether the axis may be cut at all.
struct SplitExtent {
  float nodeLo, nodeHi, facesLo, facesHi;
  float mid;  // the cut that counts the faces on each side
  bool examine;
};

// The split with the least cost over a node's dims axes (x, y, z, and time
// for the moving tree): cutting off the empty space on a side of the faces
// keeps the level, a cut at an axis's mid counts the records on each side
// and goes a level down. Policy:
//   void extent(const Record&, float lo[dims], float hi[dims])  a record's extents as compared
//   float pieceCost(int axis, float lo, float hi)  the measure of the node cut to [lo, hi] along axis
// sideCounts: the records at or below and at or above the chosen axis's mid, together.
template <int dims, class Record, class Policy>
TreeSplit cheapestSplit(const SplitExtent (&ext)[dims], const SequenceBlockList<Record>* list, int count, int level,
                        const char* tree, const Policy& policy, int& sideCounts) {
  int nL[dims] = {}, nR[dims] = {};
  forEachRecord(list, count, tree, [&](const Record& r) {
    float lo[dims], hi[dims];
    policy.extent(r, lo, hi);
    for (int a = 0; a < dims; a++) {
      nL[a] += lo[a] <= ext[a].mid;
      nR[a] += hi[a] >= ext[a].mid;
    }
  });

  const float fcount = float(count);
  double best = double(1e36f);
  int axis = -1, childLevel = level;
  float split = 0;
  for (int a = 0; a < dims; a++) {
    const SplitExtent& e = ext[a];
    if (!e.examine) continue;
    if (e.facesLo > e.nodeLo) {
      float cost = fcount * policy.pieceCost(a, e.facesLo, e.nodeHi);
      if (cost < best) best = cost, axis = a, split = e.facesLo, childLevel = level;
    }
    if (e.nodeHi > e.facesHi) {
      float cost = fcount * policy.pieceCost(a, e.nodeLo, e.facesHi);
      if (cost < best) best = cost, axis = a, split = e.facesHi, childLevel = level;
    }
    float cost = float(nL[a]) * policy.pieceCost(a, e.nodeLo, e.mid) + float(nR[a]) * policy.pieceCost(a, e.mid, e.nodeHi);
    if (cost <= best) best = cost, axis = a, split = e.mid, childLevel = level + 1;
  }
  sideCounts = axis < 0 ? 0 : nL[axis] + nR[axis];
  return TreeSplit{axis, split, childLevel};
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

// The steps of a face tree's build that the static and the motion-blur tree
// take alike, over what the tree makes of them: its Node (where a subtree
// goes), bounds and records, and its own buildNode, partition and leaf
// blocks. The trees befriend it.
struct FaceTreeBuild {
  // The start of a build: the last build's nodes and leaves gone.
  template <class Tree>
  static void reset(Tree& tree) {
    tree.nodes.freeAll();
    tree.leafFaces.freeAll();
    tree.freeLeafBlocks();
  }

  // The tree's lists emptied: its faces too.
  template <class Tree>
  static void freeLists(Tree& tree) {
    tree.faces.freeAll();
    reset(tree);
    tree.root = nullptr;
  }

  // The number of faces to build over; 0 when there is nothing to build (no
  // faces, or no mesh to read them from: noMesh says so, with the count).
  template <class Tree>
  static int facesToBuild(Tree& tree, ProgressCallback* progress, bool hasMesh, const char* noMesh) {
    const int numFaces = tree.faces.count();
    if (numFaces == 0) return 0;
    if (!hasMesh) {
      if (progress) progress->error(noMesh, numFaces);
      return 0;
    }
    if (progress) {
      progress->setProgressValue(0);
      progress->setProgressTotal(numFaces);
    }
    return numFaces;
  }

  static void reportWorkers(ProgressCallback* progress, int count) {
    if (progress) progress->message(ProgressCallback::levelProgress, "Creating and initializing %i thread(s).\n", count);
  }

  template <class Record>
  static void reportBuildData(ProgressCallback* progress, int numFaces) {
    if (!progress) return;
    int64_t bytes = int64_t(numFaces) * int64_t(sizeof(Record));
    progress->message(ProgressCallback::levelProgress,
                      "Allocating memory for build data of %i faces (%i bytes, %.1f MB).\n", numFaces, int(bytes),
                      double(float(bytes) * (1.0f / 1048576.0f)));
  }

  // A threaded build run from its first worker, which holds the root's
  // records: the calling thread waits (idle, the progress of the leaves'
  // faces, the abort poll) until every worker is done.
  template <class Tree, class Node, class Bounds>
  static void runWorkers(Tree& tree, typename Tree::BuildThread& first, Node root, const Bounds& bounds,
                         ProgressCallback* progress) {
    if (progress) progress->message(ProgressCallback::levelProgress, "Creating 'done' event.\n");
    if (progress) progress->beginWait();
    if (progress) progress->message(ProgressCallback::levelProgress, "Starting first thread.\n");
    first.bounds = bounds;
    first.node = root;
    first.level = 1;
    first.depth = 1;
    first.start();
    if (progress) progress->message(ProgressCallback::levelProgress, "Waiting for thread completion.\n");
    tree.pool.waitAll(100, [&] {
      if (!progress) return;
      progress->idle();
      progress->setProgressValue(tree.leafFaces.count());
      progress->pollAbort();
    });
    if (progress) progress->endWait();
    if (progress) progress->message(ProgressCallback::levelProgress, "Releasing thread resources.\n");
  }

  // The end of a build: the leaves' blocks for the walk, and the walk's
  // interval factors.
  template <class Tree>
  static void finish(Tree& tree) {
    tree.buildLeafBlocks();
    tree.lowerFactor = 1.0f - 1.0f / 4096.0f;
    tree.upperFactor = 1.0f + 1.0f / 4096.0f;
  }

  // A split node's two children: the node's records partitioned
  // (partition(farTarget, nearCount, farCount), false when the build was
  // aborted), the far part handed to an idle worker when there is one; the
  // near child built here, and the far one on the worker or here after it.
  // False when the build was aborted before both children were begun.
  template <class Tree, class Node, class Bounds, class Partition>
  static bool buildChildren(Tree& tree, Node nearChild, const Bounds& nearBounds, Node farChild,
                            const Bounds& farBounds, typename Tree::RecordList* list, int count, int childLevel,
                            ProgressCallback* progress, typename Tree::RecordList* storage, int depth,
                            const char* name, const Partition& partition) {
    auto* worker = claimIdleWorker(tree.pool, tree.workers, tree.workerCount, count);
    typename Tree::RecordList* farTarget = worker ? &worker->records : storage;
    int nearCount = 0, farCount = 0;
    if (!partition(farTarget, nearCount, farCount)) return false;
    if (worker) {
      worker->node = farChild;
      worker->bounds = farBounds;
      worker->level = childLevel;
      worker->depth = depth + 1;
      worker->start();
      tree.buildNode(nearChild, nearBounds, list, nearCount, childLevel, progress, storage, depth + 1);
      return true;
    }
    tree.buildNode(nearChild, nearBounds, list, nearCount, childLevel, progress, storage, depth + 1);
    if (progress && progress->getAbort()) return false;
    farCount = takeBackFarRecords(list, storage, farCount, name);
    tree.buildNode(farChild, farBounds, list, farCount, childLevel, progress, storage, depth + 1);
    return true;
  }
};

}  // namespace TUtils
