#include "geometry/facetrees/MBTree.h"

#include "framework/base/MemoryDiagnostics.h"
#include "geometry/facetrees/TreeBuildSupport.h"
#include "geometry/treekit/AlignedArrays.h"
#include "platform/core/ProgressCallback.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace TUtils {

namespace {

inline void faceSamples(const MeshInfoFace_mb* f, const MovingTriangleMeshView* mesh, Vector a[3], Vector b[3]) {
  const int* v = mesh->faces + 3 * size_t(f->index);
  for (int i = 0; i < 3; i++) {
    a[i] = mesh->vertices0[v[i]];
    b[i] = mesh->vertices1[v[i]];
  }
}

inline Vector faceVelocity(const Vector d[3]) { return (d[0] + d[1] + d[2]) / 3.0f; }

// The four-dimensional measure of a piece: w its extent in the split
// dimension, the node's extents in the other three as (c, b, a).
inline float measure(float w, float c, float b, float a) { return ((c + w) * b + c * w) * a + w * c * b; }

// Measure of the piece of `box` (extents dx, dy, dz, dt) whose extent in
// dimension `dim` is w.
inline float pieceMeasure(int dim, float w, const float ext[4]) {
  switch (dim) {
    case 0: return measure(w, ext[3], ext[2], ext[1]);
    case 1: return measure(w, ext[0], ext[3], ext[2]);
    case 2: return measure(w, ext[1], ext[0], ext[3]);
    default: return measure(w, ext[2], ext[1], ext[0]);
  }
}

inline void intersectBounds(MotionBounds& part, const MotionBounds& with) {
  part.box.pmin = vmax(part.box.pmin, with.box.pmin);
  part.box.pmax = vmin(part.box.pmax, with.box.pmax);
  part.t0 = std::max(part.t0, with.t0);
  part.t1 = std::min(part.t1, with.t1);
}

inline bool partKept(const MotionBounds& part, int dim) { return part.lower(dim) <= part.upper(dim); }

}  // namespace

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
      const V e1 = p[1][a] - p[0][a], e2 = p[2][a] - p[0][a];
      std::memcpy(&out.p0[a][h], &p[0][a], sizeof(V));
      std::memcpy(&out.e1[a][h], &e1, sizeof(V));
      std::memcpy(&out.e2[a][h], &e2, sizeof(V));
    }
  }
  out.count = count;
  out.always = always;
}

template <class F, int A, int B>
void MBTree<F, A, B>::freeLeafBlocks() {
  std::free(leafBlocks);
  leafBlocks = nullptr;
  leafBlockCount = 0;
}

// Copies every leaf's faces into blocks of 8 in the leaf's order, the leaves
// in depth-first order.
template <class F, int A, int B>
void MBTree<F, A, B>::buildLeafBlocks() {
  freeLeafBlocks();
  constexpr int width = MBLeafBlock::width;
  std::vector<MBTreeNode*> pending;
  int64_t total = 0;
  for (int pass = 0; pass < 2; pass++) {
    uint32_t next = 0;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
      MBTreeNode* node = pending.back();
      pending.pop_back();
      if (!node->isLeaf()) {
        if (node->second) pending.push_back(node->second);
        if (node->first) pending.push_back(node->first);
        continue;
      }
      if (node->count <= 0) continue;
      if (pass == 0) {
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
            for (int k = 0; k < 3; k++)
              ok = ok && std::isfinite(a[c][k]) && std::fabs(a[c][k]) <= 0x1p62f && std::isfinite(motion[c][k]) &&
                   std::fabs(motion[c][k]) <= 0x1p62f;
          }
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
      if (total == 0 || total > int64_t(UINT32_MAX)) return;
      void* memory = walkArrayAlloc(size_t(total) * sizeof(MBLeafBlock));
      if (!memory) return;  // the walk then tests every face
      leafBlocks = static_cast<MBLeafBlock*>(memory);
      leafBlockCount = total;
    }
  }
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
  BlockCursor<Record> read(list);
  int copied = 0;
  for (; copied < count; copied++) {
    Record* r = read.next();
    if (!r) {
      debugPrintf("[MBTree] Error!\n");
      break;
    }
    array[copied] = r->face;
  }
  node->kind |= MBTreeNode::leafFlag;
  node->count = copied;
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

// An idle worker for the upper subtree of a node of count records in a
// threaded build (more than 1500, and fewer jobs than workers); null when
// none.
template <class F, int A, int B>
typename MBTree<F, A, B>::BuildThread* MBTree<F, A, B>::claimWorker(int count) {
  if (!(pool.threaded() && workers && count > 1500 && pool.pending() < workerCount && workerCount > 0)) return nullptr;
  for (int i = 0; i < workerCount; i++)
    if (workers[i].tryAcquire()) return &workers[i];
  return nullptr;
}

// Distributes the node's records at the plane (compared relative to vAvg):
// the lower ones stay in the list from its start, the upper ones go to
// upperTarget, and a face across the plane is clipped into its part on each
// side. False when the build was aborted meanwhile.
template <class F, int A, int B>
bool MBTree<F, A, B>::partition(RecordList* list, int count, int axis, float split, const MotionBounds& nodeBounds,
                                const Vector& vAvg, RecordList* upperTarget, ProgressCallback* progress,
                                int& lowerCount, int& upperCount) {
  {
    BlockCursor<Record> read(list), write(list);
    for (int i = 0; i < count; i++) {
      Record* r = read.next();
      const Record rec = *r;
      const MotionBounds cmp = rebaseMovingBox(rec.bounds, vAvg);
      if (split >= cmp.upper(axis)) {
        *write.next() = rec;
        lowerCount++;
      } else if (cmp.lower(axis) >= split) {
        *upperTarget->newElementUnlocked() = rec;
        upperCount++;
      } else {
        MotionBounds lowerPart, upperPart;
        clipFace(rec, axis, split, nodeBounds, vAvg, lowerPart, upperPart);
        int kept = 0;
        if (partKept(upperPart, axis)) {
          *upperTarget->newElementUnlocked() = Record{rec.face, upperPart};
          upperCount++;
          kept++;
        }
        if (partKept(lowerPart, axis)) {
          *write.next() = Record{rec.face, lowerPart};
          lowerCount++;
          kept++;
        }
        if (progress) progress->addProgressTotal(kept - 1);
      }
      if (progress && progress->getAbort()) return false;
    }
  }
  return true;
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

  BuildThread* worker = claimWorker(count);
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
  {
    BlockCursor<Record> write(list);
    for (int i = 0; i < upperCount; i++) {
      Record* from = storage->popLast();
      Record* to = write.next();
      if (!from || !to) {
        debugPrintf("[MBTree] Error!\n");
        upperCount = i;
        break;
      }
      *to = *from;
    }
  }
  splitNode(&node->second, upperBounds, list, upperCount, childLevel, progress, storage, depth + 1);
}

namespace {

// Two-sided test of the triangle (first corner, two edges) at the ray's
// time; accepts a distance in [lo, hi], ends included.
inline bool movedFaceTest(const Vector& p0, const Vector& e1, const Vector& e2, const TreeRayQuery& q, double lo,
                          double hi, double& distance, float& b1out, float& b2out) {
  const double n[3] = {double(e1.y) * e2.z - double(e2.y) * e1.z, double(e1.z) * e2.x - double(e2.z) * e1.x,
                       double(e1.x) * e2.y - double(e2.x) * e1.y};
  const double d[3] = {q.direction[0], q.direction[1], q.direction[2]};
  const double D = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
  if (D == 0) return false;
  const double delta[3] = {p0.x - q.origin[0], p0.y - q.origin[1], p0.z - q.origin[2]};
  const double L = n[0] * delta[0] + n[1] * delta[1] + n[2] * delta[2];
  if ((L - hi * D) * (L - lo * D) > 0) return false;
  const double r = 1.0 / D;
  const double c[3] = {delta[1] * d[2] - delta[2] * d[1], delta[2] * d[0] - delta[0] * d[2],
                       delta[0] * d[1] - delta[1] * d[0]};
  const float b1 = float((e2.x * c[0] + e2.y * c[1] + e2.z * c[2]) * r);
  if (b1 * b1 > b1) return false;
  const float b2 = float(-r * (e1.x * c[0] + e1.y * c[1] + e1.z * c[2]));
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
  hit->distance = best;
  double low = q.rayStart, high = q.rayEnd;
  for (int a = 0; a < 3; a++) {
    double nearSide = q.signs[a] ? bounds.box.pmax[a] : bounds.box.pmin[a];
    double farSide = q.signs[a] ? bounds.box.pmin[a] : bounds.box.pmax[a];
    low = std::max(low, (nearSide - q.origin[a]) * q.invDirection[a]);
    high = std::min(high, (farSide - q.origin[a]) * q.invDirection[a]);
  }
  q.low = low;
  q.high = high;
  if (!root || low > high * (1.0 + 1.0 / 1048576.0)) return 0;

  struct Entry {
    const MBTreeNode* node;
    double start, end;
  };
  Entry stack[treeWalkStackSize];
  int sp = 0;
  const MBTreeNode* node = root;
  double start = low, end = high;
  int found = 0;
  const double time = q.time;
  const uint64_t skip = uint64_t(q.skipId);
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
        node = node->split < q.time ? node->second : node->first;
        continue;
      }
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
        node = (s ^ int(tsplit < start)) ? node->second : node->first;
      }
    }
    if (node) {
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
    if (top.start > best) break;
    node = top.node;
    start = top.start;
    end = std::min(top.end, best);
  }
  q.low = start;
  q.high = end;
  return found;
}

template class MBTree<MeshInfoFace_mb, 1000, 1000>;
template class MBBuildThread<MeshInfoFace_mb, 1000, 1000>;

}  // namespace TUtils
