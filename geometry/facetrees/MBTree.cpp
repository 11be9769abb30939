#include "geometry/facetrees/MBTree.h"

#include "framework/base/MemoryDiagnostics.h"
#include "geometry/facetrees/MBTreeFaces.h"
#include "geometry/facetrees/TreeBuildSupport.h"
#include "platform/core/ProgressCallback.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace TUtils {

using namespace mbtree;

// MBBuildThread

template <class F, int A, int B>
void MBBuildThread<F, A, B>::run() {
  if (!this->tree) return;
  this->tree->splitNode(childField, bounds, &this->records, this->records.countUnlocked(), this->level, this->progress,
                       &this->records, this->depth);
  this->subtreeDone();
}

// MBTree

template <class F, int A, int B>
MBTree<F, A, B>::MBTree() {
  bounds.velocity = Vector(0, 0, 0);
}

template <class F, int A, int B>
MBTree<F, A, B>::~MBTree() {
  freeMem();
  freeWorkers();
  mesh = nullptr;
}

template <class F, int A, int B>
void MBTree<F, A, B>::freeMem() {
  faces.freeAll();
  nodes.freeAll();
  leafFaces.freeAll();
  freeLeafBlocks();
  root = nullptr;
}

template <class F, int A, int B>
void MBTree<F, A, B>::freeWorkers() {
  for (int i = 0; i < workersAllocated; i++) workers[i].releaseData();
  delete[] workers;
  workers = nullptr;
  workersAllocated = 0;
  workerCount = 0;
}

template <class F, int A, int B>
int64_t MBTree<F, A, B>::getMemUsage() {
  return faces.bytesHeld() + nodes.bytesHeld() + leafFaces.bytesHeld() +
         leafBlockCount * int64_t(sizeof(MBLeafBlock));
}

template <class F, int A, int B>
void MBTree<F, A, B>::freeLeafBlocks() {
  std::free(leafBlocks);
  leafBlocks = nullptr;
  leafBlockCount = 0;
}

template <class F, int A, int B>
MotionBounds MBTree<F, A, B>::faceMotionBounds(const F* face, float t0, float t1) const {
  Vector p0[3], p1[3], d[3];
  faceSamples(face, mesh, p0, p1);
  for (int i = 0; i < 3; i++) d[i] = p1[i] - p0[i];
  MotionBounds b;
  b.velocity = faceVelocity(d);
  b.t0 = std::max(t0, 0.0f);
  b.t1 = std::min(t1, 1.0f);
  for (int i = 0; i < 3; i++) {
    Vector rel = d[i] - b.velocity;
    b.box.addPoint(p0[i] + rel * b.t0);
    b.box.addPoint(p0[i] + rel * b.t1);
  }
  return b;
}

template <class F, int A, int B>
void MBTree<F, A, B>::build(ProgressCallback* progress, ThreadManager* manager, int, int freeBuildData) {
  nodes.freeAll();
  leafFaces.freeAll();
  freeLeafBlocks();
  maxDepth = 0;
  root = nullptr;
  bounds = MotionBounds();
  bounds.velocity = Vector(0, 0, 0);

  const int numFaces = faces.count();
  if (numFaces == 0) return;
  if (!mesh) {
    if (progress) progress->error("MBTree: no moving mesh to read the %i faces from; the tree stays empty.\n", numFaces);
    return;
  }
  if (progress) {
    progress->setProgressValue(0);
    progress->setProgressTotal(numFaces);
  }

  workerCount = multithreaded ? numProcessors : 1;
  pool.begin(manager);
  if (progress)
    progress->message(ProgressCallback::levelProgress, "Creating and initializing %i thread(s).\n", workerCount);
  // The worker array follows workerCount, which may change from one build to
  // the next (multithreaded on or off).
  if (workersAllocated != workerCount) {
    for (int i = 0; i < workersAllocated; i++) workers[i].releaseData();
    delete[] workers;
    workers = new BuildThread[workerCount];
    workersAllocated = workerCount;
  }
  // Each build links its own progress callback: one from an earlier build may
  // be gone.
  for (int i = 0; i < workerCount; i++) {
    workers[i].init(this, progress);
    // A worker claimed by a build that was aborted before it started still
    // holds the records it was given.
    workers[i].records.rewind();
  }
  if (progress) {
    int64_t bytes = int64_t(numFaces) * int64_t(sizeof(Record));
    progress->message(ProgressCallback::levelProgress,
                      "Allocating memory for build data of %i faces (%i bytes, %.1f MB).\n", numFaces, int(bytes),
                      double(float(bytes) * (1.0f / 1048576.0f)));
    progress->message(ProgressCallback::levelProgress, "Initializing face build data.\n");
  }
  BuildThread& first = workers[0];
  first.tryAcquire();
  RecordList* records = &first.records;
  records->rewind();

  const Vector still(0, 0, 0);
  faces.resetIterator();
  while (F* face = faces.next()) {
    Record* r = records->newElementUnlocked();
    r->face = face;
    r->bounds = faceMotionBounds(face, 0, 1);
    mergeBounds(bounds, rebaseMovingBox(r->bounds, still));
  }
  padTreeBounds(bounds.box);

  if (progress) progress->message(ProgressCallback::levelProgress, "Creating 'done' event.\n");
  if (progress) progress->beginWait();
  if (progress) progress->message(ProgressCallback::levelProgress, "Starting first thread.\n");
  first.bounds = bounds;
  first.childField = &root;
  first.level = 1;
  first.depth = 1;
  first.start();
  if (progress) progress->message(ProgressCallback::levelProgress, "Waiting for thread completion.\n");
  pool.waitAll(100, [&] {
    if (!progress) return;
    progress->idle();
    progress->setProgressValue(leafFaces.count());
    if (progress->pollAbort()) progress->setAbort(1);
  });
  if (progress) progress->endWait();
  if (progress) progress->message(ProgressCallback::levelProgress, "Releasing thread resources.\n");
  buildLeafBlocks();

  lowerFactor = 1.0f - 1.0f / 4096.0f;
  upperFactor = 1.0f + 1.0f / 4096.0f;
  if (progress) {
    progress->message(ProgressCallback::levelStatistics, "MBTree statistics:\n");
    progress->beginBlock();
    progress->message(ProgressCallback::levelStatistics, "Number of node faces: %i\n", leafFaces.count());
    progress->message(ProgressCallback::levelStatistics, "Number of tree nodes: %i\n", nodes.count());
    progress->message(ProgressCallback::levelStatistics, "Max tree depth: %i\n", int(maxDepth));
    progress->endBlock();
  }
  if (freeBuildData) {
    int keep = workerCount;
    freeWorkers();
    workerCount = keep;
  }
}

template <class F, int A, int B>
void MBTree<F, A, B>::makeLeaf(MBTreeNode* node, RecordList* list, int count) {
  F** array = leafFaces.newElements(count);
  node->kind |= MBTreeNode::leafFlag;
  node->count = copyLeafFaces(array, list, count, "MBTree");
  node->faces = array;
}

template <class F, int A, int B>
void MBTree<F, A, B>::clipFace(const Record& record, int dim, float split, const MotionBounds& nodeBounds,
                               const Vector& vAvg, MotionBounds& lower, MotionBounds& upper) const {
  Vector p0[3], p1[3], d[3];
  faceSamples(record.face, mesh, p0, p1);
  for (int i = 0; i < 3; i++) d[i] = p1[i] - p0[i];
  const Vector vf = faceVelocity(d);
  lower = MotionBounds();
  upper = MotionBounds();
  lower.velocity = upper.velocity = vf;
  const float ta = std::max(nodeBounds.t0, 0.0f), tb = std::min(nodeBounds.t1, 1.0f);
  Vector at[3], bt[3];
  for (int i = 0; i < 3; i++) {
    at[i] = p0[i] + d[i] * ta;
    bt[i] = p0[i] + d[i] * tb;
  }
  // The triangle's edges at both times, then its corners' paths; in
  // single precision, a time plane cutting them at its own time.
  static const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  const CrossingTime atPlane = CrossingTime::atPlane;
  for (const auto& e : edges) {
    clipFaceBounds(at[e[0]], ta, at[e[1]], ta, dim, split, vAvg, lower, upper, atPlane);
    clipFaceBounds(bt[e[0]], tb, bt[e[1]], tb, dim, split, vAvg, lower, upper, atPlane);
  }
  for (int i = 0; i < 3; i++) clipFaceBounds(at[i], ta, bt[i], tb, dim, split, vAvg, lower, upper, atPlane);
  intersectBounds(lower, record.bounds);
  intersectBounds(upper, record.bounds);
}

// The split with the least four-dimensional measure: cutting off the empty
// space on a side of the faces' bounds (x, y, z or time) keeps the level, a
// cut at the jittered midpoint counts the faces on each side and goes a level
// down. Axis -1: none, or one whose children would together hold too many
// of the node's faces.
template <class F, int A, int B>
TreeSplit MBTree<F, A, B>::chooseSplit(const MotionBounds& nodeBounds, const MotionBounds& facesBounds,
                                       const bool examine[4], RecordList* list, int count, int level, int depth,
                                       const Vector& vAvg) const {
  const float fcount = float(count);
  DepthJitter jitter(depth);
  float mid[4];
  for (int a = 0; a < 4; a++) {
    const float f = jitter.nextFraction();
    float lo = facesBounds.lower(a), hi = facesBounds.upper(a);
    mid[a] = lo * (1 - f) + hi * f;
  }
  int nL[4] = {0, 0, 0, 0}, nR[4] = {0, 0, 0, 0};
  {
    BlockCursor<Record> read(list);
    for (int i = 0; i < count; i++) {
      MotionBounds b = rebaseMovingBox(read.next()->bounds, vAvg);
      for (int a = 0; a < 4; a++) {
        nL[a] += b.lower(a) <= mid[a];
        nR[a] += b.upper(a) >= mid[a];
      }
    }
  }

  float ext[4];
  for (int a = 0; a < 4; a++) ext[a] = nodeBounds.upper(a) - nodeBounds.lower(a);
  double best = double(1e36f);
  int axis = -1, childLevel = level;
  float split = 0;
  for (int a = 0; a < 4; a++) {
    if (!examine[a]) continue;
    const float nodeLo = nodeBounds.lower(a), nodeHi = nodeBounds.upper(a);
    const float facesLo = facesBounds.lower(a), facesHi = facesBounds.upper(a);
    if (facesLo > nodeLo) {
      float cost = fcount * pieceMeasure(a, nodeHi - facesLo, ext);
      if (cost < best) best = cost, axis = a, split = facesLo, childLevel = level;
    }
    if (nodeHi > facesHi) {
      float cost = fcount * pieceMeasure(a, facesHi - nodeLo, ext);
      if (cost < best) best = cost, axis = a, split = facesHi, childLevel = level;
    }
    float cost = float(nL[a]) * pieceMeasure(a, mid[a] - nodeLo, ext) +
                 float(nR[a]) * pieceMeasure(a, nodeHi - mid[a], ext);
    if (cost <= best) best = cost, axis = a, split = mid[a], childLevel = level + 1;
  }
  if (axis < 0 ||
      float(nL[axis] + nR[axis]) >= (float(level) * -4.0f / float(maxLevels) + 7.0f) / 3.0f * fcount)
    return TreeSplit{};
  return TreeSplit{axis, split, childLevel};
}

// Distributes the node's records at the plane (compared relative to vAvg):
// the lower ones stay in the list from its start, the upper ones go to
// upperTarget, and a face across the plane is clipped into its part on each
// side. False when the build was aborted meanwhile.
template <class F, int A, int B>
bool MBTree<F, A, B>::partition(RecordList* list, int count, int axis, float split, const MotionBounds& nodeBounds,
                                const Vector& vAvg, RecordList* upperTarget, ProgressCallback* progress,
                                int& lowerCount, int& upperCount) {
  struct AtPlane {
    const MBTree& tree;
    int axis;
    float split;
    const MotionBounds& nodeBounds;
    const Vector& vAvg;
    int side(const Record& rec) const {
      const MotionBounds cmp = rebaseMovingBox(rec.bounds, vAvg);
      if (split >= cmp.upper(axis)) return -1;
      return cmp.lower(axis) >= split ? 1 : 0;
    }
    void clip(const Record& rec, Record& lower, Record& upper, bool& keepLower, bool& keepUpper) const {
      tree.clipFace(rec, axis, split, nodeBounds, vAvg, lower.bounds, upper.bounds);
      keepUpper = partKept(upper.bounds, axis);
      keepLower = partKept(lower.bounds, axis);
    }
  };
  return partitionRecords(list, count, upperTarget, progress, lowerCount, upperCount, "MBTree",
                          AtPlane{*this, axis, split, nodeBounds, vAvg});
}

template <class F, int A, int B>
void MBTree<F, A, B>::splitNode(MBTreeNode** childField, const MotionBounds& parentBounds, RecordList* list,
                                int count, int level, ProgressCallback* progress, RecordList* storage, int depth) {
  if (count < 1 || (progress && progress->getAbort())) {
    *childField = nullptr;
    return;
  }
  atomicMax(maxDepth, depth);

  double vsum[3] = {0, 0, 0};
  {
    BlockCursor<Record> read(list);
    for (int i = 0; i < count; i++) {
      Record* r = read.next();
      if (!r) {
        debugPrintf("[MBTree] Error!\n");
        count = i;
        break;
      }
      for (int a = 0; a < 3; a++) vsum[a] += r->bounds.velocity[a];
    }
  }
  const float fcount = float(count);
  const Vector vAvg(float(vsum[0]) / fcount, float(vsum[1]) / fcount, float(vsum[2]) / fcount);

  MotionBounds facesBounds;
  facesBounds.velocity = vAvg;
  {
    BlockCursor<Record> read(list);
    for (int i = 0; i < count; i++) mergeBounds(facesBounds, rebaseMovingBox(read.next()->bounds, vAvg));
  }
  bool examine[4];
  for (int a = 0; a < 4; a++) examine[a] = facesBounds.upper(a) - facesBounds.lower(a) >= 1e-6f;
  const MotionBounds nodeBounds = rebaseMovingBox(parentBounds, vAvg);
  facesBounds.box.pmin = vmax(facesBounds.box.pmin, nodeBounds.box.pmin);
  facesBounds.box.pmax = vmin(facesBounds.box.pmax, nodeBounds.box.pmax);

  MBTreeNode* node = nodes.newElement();
  *childField = node;
  node->kind = 0;
  node->velocity = vAvg;
  node->first = nullptr;
  node->second = nullptr;

  const int limit = int(treeLeafLimit(level, maxLevels, faceLevelCoef));
  const Vector nodeSize = nodeBounds.box.size();
  const float diagonal2 = nodeSize.x * nodeSize.x + nodeSize.y * nodeSize.y + nodeSize.z * nodeSize.z;
  if (depth > std::min(maxLevels, treeWalkStackSize - 1) || count < limit ||
      minLeafSize * minLeafSize > diagonal2) {
    makeLeaf(node, list, count);
    return;
  }

  const TreeSplit choice = chooseSplit(nodeBounds, facesBounds, examine, list, count, level, depth, vAvg);
  if (choice.axis < 0) {
    makeLeaf(node, list, count);
    return;
  }
  const int axis = choice.axis, childLevel = choice.childLevel;
  const float split = choice.split;
  node->kind = axis;
  node->split = split;
  MotionBounds lowerBounds = nodeBounds, upperBounds = nodeBounds;
  lowerBounds.setUpper(axis, split);
  upperBounds.setLower(axis, split);

  BuildThread* worker = claimIdleWorker(pool, workers, workerCount, count);
  RecordList* upperTarget = worker ? &worker->records : storage;

  int lowerCount = 0, upperCount = 0;
  if (!partition(list, count, axis, split, nodeBounds, vAvg, upperTarget, progress, lowerCount, upperCount)) {
    *childField = nullptr;
    return;
  }

  if (worker) {
    worker->childField = &node->second;
    worker->bounds = upperBounds;
    worker->level = childLevel;
    worker->depth = depth + 1;
    worker->start();
    splitNode(&node->first, lowerBounds, list, lowerCount, childLevel, progress, storage, depth + 1);
    return;
  }
  splitNode(&node->first, lowerBounds, list, lowerCount, childLevel, progress, storage, depth + 1);
  if (progress && progress->getAbort()) {
    *childField = nullptr;
    return;
  }
  upperCount = takeBackFarRecords(list, storage, upperCount, "MBTree");
  splitNode(&node->second, upperBounds, list, upperCount, childLevel, progress, storage, depth + 1);
}

template class MBTree<MeshInfoFace_mb, 1000, 1000>;
template class MBBuildThread<MeshInfoFace_mb, 1000, 1000>;

}  // namespace TUtils
