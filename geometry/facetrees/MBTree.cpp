/*
 * Builds a kd-tree over moving triangles, splitting in x, y, z and time. build() turns each face
 * into a record with a moving box and gives the list to the workers, which run buildNode() down
 * the tree. Each node measures its faces relative to their average velocity, then either becomes a
 * leaf or picks a plane with chooseSplit() and distributes the records with partition(), which
 * clips the faces that cross it. The workers share the node and leaf face lists and maxDepth. The
 * mesh must be set before build(), since face corners are read from it again during clipping.
 */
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

// MBTree

template <class F, int A, int B>
MBTree<F, A, B>::MBTree() {
  bounds.velocity = Vector(0, 0, 0);
}

// The mesh is only borrowed: its pointer is cleared, not deleted.
template <class F, int A, int B>
MBTree<F, A, B>::~MBTree() {
  freeMem();
  freeWorkers();
  mesh = nullptr;
}

template <class F, int A, int B>
void MBTree<F, A, B>::freeMem() {
  FaceTreeBuild::freeLists(*this);
}

// Each worker releases its data before the array goes. A second call does nothing, since the
// pointer and both counts are reset.
template <class F, int A, int B>
void MBTree<F, A, B>::freeWorkers() {
  for (int i = 0; i < workersAllocated; i++) workers[i].releaseData();
  delete[] workers;
  workers = nullptr;
  workersAllocated = 0;
  workerCount = 0;
}

// Covers the finished tree only; the workers' build data is not counted.
template <class F, int A, int B>
int64_t MBTree<F, A, B>::getMemUsage() {
  return faces.bytesHeld() + nodes.bytesHeld() + leafFaces.bytesHeld() +
         leafBlockCount * int64_t(sizeof(MBLeafBlock));
}

template <class F, int A, int B>
void MBTree<F, A, B>::freeLeafBlocks() {
  // The blocks are released with free, so whatever fills leafBlocks has to use malloc or a
  // relative, not new.
  std::free(leafBlocks);
  leafBlocks = nullptr;
  leafBlockCount = 0;
}

// Splits the motion into one velocity for the whole face and what is left for each corner. The box
// holds positions with the shared velocity taken out, so the face at time t lies in the box
// shifted by velocity * t.
template <class F, int A, int B>
MotionBounds MBTree<F, A, B>::faceMotionBounds(const F* face, float t0, float t1) const {
  Vector p0[3], p1[3], d[3];
  faceSamples(face, mesh, p0, p1);
  for (int i = 0; i < 3; i++) d[i] = p1[i] - p0[i];
  MotionBounds b;
  b.velocity = faceVelocity(d);
  // The two samples stand for times 0 and 1, so the range is kept within them.
  b.t0 = std::max(t0, 0.0f);
  b.t1 = std::min(t1, 1.0f);
  for (int i = 0; i < 3; i++) {
    // What is left is linear in time, so a corner's extremes lie at the two ends and adding those
    // two points is enough. A corner with rel.x = 0.2 over times 0 to 1 widens its x range by 0.2.
    Vector rel = d[i] - b.velocity;
    b.box.addPoint(p0[i] + rel * b.t0);
    b.box.addPoint(p0[i] + rel * b.t1);
  }
  return b;
}

template <class F, int A, int B>
void MBTree<F, A, B>::build(ProgressCallback* progress, ThreadManager* manager, int, int freeBuildData) {
  FaceTreeBuild::reset(*this);
  maxDepth = 0;
  root = nullptr;
  bounds = MotionBounds();
  bounds.velocity = Vector(0, 0, 0);

  const int numFaces = FaceTreeBuild::facesToBuild(
      *this, progress, mesh != nullptr, "MBTree: no moving mesh to read the %i faces from; the tree stays empty.\n");
  // With nothing to build, root stays null and the bounds keep their starting values.
  if (numFaces == 0) return;

  workerCount = multithreaded ? numProcessors : 1;
  pool.begin(manager);
  FaceTreeBuild::reportWorkers(progress, workerCount);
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
  FaceTreeBuild::reportBuildData<Record>(progress, numFaces);
  if (progress) progress->message(ProgressCallback::levelProgress, "Initializing face build data.\n");
  BuildThread& first = workers[0];
  // Worker 0 is claimed first because its list carries the root's records, and runWorkers starts
  // from it.
  first.tryAcquire();
  RecordList* records = &first.records;
  records->rewind();

  const Vector still(0, 0, 0);
  faces.resetIterator();
  while (F* face = faces.next()) {
    // Only this thread touches the list until runWorkers is called, so the unlocked call is
    // enough.
    Record* r = records->newElementUnlocked();
    r->face = face;
    r->bounds = faceMotionBounds(face, 0, 1);
    // The tree's own bounds stand still, so each face's box is rebased to velocity zero before it
    // is merged and its motion ends up in the box.
    mergeBounds(bounds, rebaseMovingBox(r->bounds, still));
  }
  // Must come before runWorkers, which passes these bounds to the root as its parent bounds.
  padTreeBounds(bounds.box);

  FaceTreeBuild::runWorkers(*this, first, &root, bounds, progress);
  FaceTreeBuild::finish(*this);
  if (progress) {
    progress->message(ProgressCallback::levelStatistics, "MBTree statistics:\n");
    progress->beginBlock();
    progress->message(ProgressCallback::levelStatistics, "Number of node faces: %i\n", leafFaces.count());
    progress->message(ProgressCallback::levelStatistics, "Number of tree nodes: %i\n", nodes.count());
    progress->message(ProgressCallback::levelStatistics, "Max tree depth: %i\n", int(maxDepth));
    progress->endBlock();
  }
  if (freeBuildData) {
    // freeWorkers also zeroes workerCount, so the number used is saved and put back.
    // workersAllocated stays 0, which makes the next build allocate a new array.
    int keep = workerCount;
    freeWorkers();
    workerCount = keep;
  }
}

template <class F, int A, int B>
void MBTree<F, A, B>::makeLeaf(MBTreeNode* node, RecordList* list, int count) {
  F** array = leafFaces.newElements(count);
  // The flag is added to kind, so kind must already be set, as buildNode does with 0.
  node->kind |= MBTreeNode::leafFlag;
  // The node stores the number that copyLeafFaces returns, not the count asked for.
  node->count = copyLeafFaces(array, list, count, "MBTree");
  node->faces = array;
}

// Clips nine segments at the plane: the triangle's three edges at the start time, the same three
// at the end time, and the three corner paths between. Each side's box grows from the pieces on
// that side.
template <class F, int A, int B>
void MBTree<F, A, B>::clipFace(const Record& record, int dim, float split, const MotionBounds& nodeBounds,
                               const Vector& vAvg, MotionBounds& lower, MotionBounds& upper) const {
  Vector p0[3], p1[3], d[3];
  faceSamples(record.face, mesh, p0, p1);
  for (int i = 0; i < 3; i++) d[i] = p1[i] - p0[i];
  const Vector vf = faceVelocity(d);
  lower = MotionBounds();
  upper = MotionBounds();
  // faceMotionBounds takes its velocity from the same function, so these boxes and record.bounds
  // can be intersected directly.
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
  // Clipping starts from the whole triangle again, so a face already cut higher up would grow back
  // without this.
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
  DepthJitter jitter(depth);
  SplitExtent ext[4];
  float extents[4];
  for (int a = 0; a < 4; a++) {
    // A fraction is drawn for every axis, examined or not, so leaving one out does not shift the
    // others.
    const float f = jitter.nextFraction();
    const float lo = facesBounds.lower(a), hi = facesBounds.upper(a);
    // The candidate plane lies at fraction f between the faces' bounds: with lo = 2, hi = 6 and f
    // = 0.25 it is at 2 * 0.75 + 6 * 0.25 = 3.
    ext[a] = {nodeBounds.lower(a), nodeBounds.upper(a), lo, hi, lo * (1 - f) + hi * f, examine[a]};
    extents[a] = nodeBounds.upper(a) - nodeBounds.lower(a);
  }
  struct Measures {
    const Vector& vAvg;
    const float* extents;
    void extent(const Record& r, float lo[4], float hi[4]) const {
      const MotionBounds b = rebaseMovingBox(r.bounds, vAvg);
      for (int a = 0; a < 4; a++) lo[a] = b.lower(a), hi[a] = b.upper(a);
    }
    float pieceCost(int a, float lo, float hi) const { return pieceMeasure(a, hi - lo, extents); }
  };
  int sideCounts = 0;
  const TreeSplit split = cheapestSplit(ext, list, count, level, "MBTree", Measures{vAvg, extents}, sideCounts);
  // The limit tightens with the level, from 7/3 of the count at level 0 to exactly the count at
  // maxLevels. For 30 faces that is 70 at level 0, 50 halfway and 30 at maxLevels. Reaching the
  // limit already refuses the split.
  if (split.axis < 0 || float(sideCounts) >= (float(level) * -4.0f / float(maxLevels) + 7.0f) / 3.0f * float(count))
    return TreeSplit{};
  return split;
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
      // For a plane at 2, a face spanning 1 to 2 goes below, 2 to 3 above, and 1 to 3 is clipped.
      // Testing the lower side first sends a face lying flat in the plane there, so it is never
      // stored twice.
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
void MBTree<F, A, B>::buildNode(MBTreeNode** childField, const MotionBounds& parentBounds, RecordList* list,
                                int count, int level, ProgressCallback* progress, RecordList* storage, int depth) {
  // An empty side or an aborted build leaves a null child, so code that follows child pointers has
  // to expect null.
  if (count < 1 || (progress && progress->getAbort())) {
    *childField = nullptr;
    return;
  }
  // Several workers may be building nodes at once, so the maximum is updated atomically.
  atomicMax(maxDepth, depth);

  double vsum[3] = {0, 0, 0};
  count = forEachRecord(list, count, "MBTree", [&](const Record& r) {
    for (int a = 0; a < 3; a++) vsum[a] += r.bounds.velocity[a];
  });
  const float fcount = float(count);
  // Faces that move together have tight boxes when seen at their average speed. With x velocities
  // of 4 and 6 the average is 5, and only 1 unit of motion each way is left.
  const Vector vAvg(float(vsum[0]) / fcount, float(vsum[1]) / fcount, float(vsum[2]) / fcount);

  MotionBounds facesBounds;
  facesBounds.velocity = vAvg;
  forEachRecord(list, count, "MBTree",
                [&](const Record& r) { mergeBounds(facesBounds, rebaseMovingBox(r.bounds, vAvg)); });
  bool examine[4];
  // An axis on which the faces span less than 1e-6 is not examined, time included.
  for (int a = 0; a < 4; a++) examine[a] = facesBounds.upper(a) - facesBounds.lower(a) >= 1e-6f;
  // The parent's box is relative to the parent's velocity and has to be rebased before it can be
  // compared with this node's faces.
  const MotionBounds nodeBounds = rebaseMovingBox(parentBounds, vAvg);
  // Face boxes may reach beyond the node, so the space bounds are cut back to it.
  facesBounds.box.pmin = vmax(facesBounds.box.pmin, nodeBounds.box.pmin);
  facesBounds.box.pmax = vmin(facesBounds.box.pmax, nodeBounds.box.pmax);

  MBTreeNode* node = nodes.newElement();
  *childField = node;
  node->kind = 0;
  // The split below is measured relative to this velocity, so the plane means nothing without it.
  node->velocity = vAvg;
  node->first = nullptr;
  node->second = nullptr;

  const int limit = int(treeLeafLimit(level, maxLevels, faceLevelCoef));
  // Depth is capped by the walk's stack size as well as by maxLevels, so raising maxLevels alone
  // does not allow deeper trees.
  if (depth > std::min(maxLevels, treeWalkStackSize - 1) || count < limit ||
      belowLeafSize(nodeBounds.box.size(), minLeafSize)) {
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
  // An inner node's kind is its split axis, 0 to 2 for space and 3 for time.
  node->kind = axis;
  node->split = split;
  // Both children start from the node's bounds and share the plane. An x range of 0 to 4 split at
  // 1 becomes 0 to 1 and 1 to 4.
  MotionBounds lowerBounds = nodeBounds, upperBounds = nodeBounds;
  lowerBounds.setUpper(axis, split);
  upperBounds.setLower(axis, split);

  if (!FaceTreeBuild::buildChildren(*this, &node->first, lowerBounds, &node->second, upperBounds, list, count,
                                    childLevel, progress, storage, depth, "MBTree",
                                    [&](RecordList* upperTarget, int& lowerCount, int& upperCount) {
                                      // buildChildren gets the partition step as a callback. When
                                      // it returns false, the child pointer set above is cleared
                                      // again, so the parent does not keep a half-built node.
                                      return partition(list, count, axis, split, nodeBounds, vAvg, upperTarget,
                                                       progress, lowerCount, upperCount);
                                    }))
    *childField = nullptr;
}

// The template bodies live in this source file, so other sources can link only against the
// combination instantiated here; another face type needs its own line.
template class MBTree<MeshInfoFace_mb, 1000, 1000>;

}  // namespace TUtils
