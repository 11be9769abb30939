/*
 * Builds a tree of split planes over triangles and sets up the ray queries that walks start from.
 * build() makes one boxed record per face, and buildNode() then repeats one round per node: it
 * measures the records, has chooseSplit() pick a plane, lets partition() divide the list and goes
 * on to the children, or ends in makeLeaf(). The threads of a build share the node and leaf-face
 * lists and the atomic counters. On a query, setRay() must come before clipToBox(), which reads
 * the signs and inverses it stores.
 */
#include "geometry/facetrees/SDTree.h"

#include "framework/base/MemoryDiagnostics.h"
#include "geometry/facetrees/SDTreeFaces.h"
#include "geometry/facetrees/TreeBuildSupport.h"
#include "platform/core/ProgressCallback.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace TUtils {

void TreeRayQuery::setRay(double ox, double oy, double oz, const Vector& dir, double start, double end,
                          TreeRayHit* result) {
  origin[0] = ox;
  origin[1] = oy;
  origin[2] = oz;
  for (int a = 0; a < 3; a++) {
    direction[a] = dir[a];
    signs[a] = std::signbit(dir[a]) ? 1 : 0;
    // signbit tells -0 from 0, so signs and the inverse agree. The finite limit keeps a zero
    // distance times the inverse at 0, where infinity would give NaN.
    double inv = dir[a] != 0 ? 1.0 / double(dir[a]) : (signs[a] ? -1e18 : 1e18);
    invDirection[a] = std::clamp(inv, -1e18, 1e18);
  }
  // clipToBox() starts again from rayStart and rayEnd and changes just low and high, so a query
  // can be clipped more than once.
  low = rayStart = start;
  high = rayEnd = end;
  hit = result;
}

// Cuts the ray's interval by each pair of box sides in turn: from origin 0 with direction 1, a
// range of 0 to 100 and a box side pair at 2 and 5 give [2, 5]. low and high are written on a miss
// too.
bool TreeRayQuery::clipToBox(const StaticBox& box) {
  double lo = rayStart, hi = rayEnd;
  for (int a = 0; a < 3; a++) {
    double nearSide = signs[a] ? box.pmax[a] : box.pmin[a];
    double farSide = signs[a] ? box.pmin[a] : box.pmax[a];
    lo = std::max(lo, (nearSide - origin[a]) * invDirection[a]);
    hi = std::min(hi, (farSide - origin[a]) * invDirection[a]);
  }
  low = lo;
  high = hi;
  // Lets lo pass hi by one part in 2^20, about 0.00095 at 1000, so rounding does not turn away a
  // ray at a flat box or an edge.
  return !(lo > hi * (1.0 + 1.0 / 1048576.0));
}

void TexFace::set(int faceIndex, const Vector& a, const Vector& b, const Vector& c) {
  index = faceIndex;
  p0 = a;
  e1 = b - a;
  e2 = c - a;
  normal[0] = double(e1.y) * e2.z - double(e2.y) * e1.z;
  normal[1] = double(e1.z) * e2.x - double(e2.z) * e1.x;
  normal[2] = double(e1.x) * e2.y - double(e2.x) * e1.y;
}


using namespace sdtree;


// SDTree

template <class F, int A, int B>
SDTree<F, A, B>::SDTree() = default;

template <class F, int A, int B>
SDTree<F, A, B>::~SDTree() {
  freeMem();
}

template <class F, int A, int B>
void SDTree<F, A, B>::freeMem() {
  FaceTreeBuild::freeLists(*this);
  delete[] workers;
  workers = nullptr;
  workerCount = 0;
}

template <class F, int A, int B>
int64_t SDTree<F, A, B>::getMemUsage() {
  // bytesHeld is read without the lists' locks: the lists only change during
  // a build, and the owner does not ask while it builds.
  return faces.bytesHeld() + nodes.bytesHeld() + leafFaces.bytesHeld() +
         leafBlockCount * int64_t(sizeof(SDLeafBlock)) + walkNodeCount * int64_t(sizeof(SDTreeNode));
}

template <class F, int A, int B>
void SDTree<F, A, B>::freeLeafBlocks() {
  std::free(leafBlocks);
  leafBlocks = nullptr;
  leafBlockCount = 0;
  std::free(walkNodes);
  walkNodes = nullptr;
  walkNodeCount = 0;
}

// Keeps the tree's depth under the size of the walk's fixed stack even when maxLevels is larger.
template <class F, int A, int B>
int SDTree<F, A, B>::depthLimit() const {
  return std::min(maxLevels, treeWalkStackSize - 1);
}

template <class F, int A, int B>
void SDTree<F, A, B>::build(ProgressCallback* progress, ThreadManager* manager, int, int freeBuildData) {
  FaceTreeBuild::reset(*this);
  maxDepth = 0;
  leafCount = 0;
  depthSum = 0;
  root = nodes.newElement();
  bounds.init();

  const int numFaces = FaceTreeBuild::facesToBuild(*this, progress, std::is_void_v<Mesh> || mesh,
                                                   "SDTree: no mesh to read the %i faces from; the tree stays empty.\n");
  if (numFaces == 0) return;
  const bool threaded = multithreaded != 0 && manager != nullptr;
  // Only a threaded build hands work to the pool; workers left from an
  // earlier threaded build are not used by a single-threaded one.
  pool.begin(threaded ? manager : nullptr);

  RecordList* records;
  RecordList* ownRecords = nullptr;
  if (threaded) {
    if (!workers) {
      workerCount = numProcessors;
      FaceTreeBuild::reportWorkers(progress, workerCount);
      workers = new BuildThread[workerCount];
    }
    for (int i = 0; i < workerCount; i++) workers[i].init(this, progress);
    FaceTreeBuild::reportBuildData<Record>(progress, numFaces);
    workers[0].tryAcquire();
    records = &workers[0].records;
  } else {
    ownRecords = new RecordList(20000);
    records = ownRecords;
  }

  if (progress) progress->message(ProgressCallback::levelProgress, "Initializing face build data.\n");
  faces.resetIterator();
  int number = numFaces;
  while (F* face = faces.next()) {
    number--;
    Vector p0, e1, e2;
    faceEdges(face, mesh, p0, e1, e2);
    Record* r = records->newElementUnlocked();
    r->face = face;
    r->box.init();
    r->box.addPoint(p0);
    // The corners are rebuilt from p0 and the edges as in clipFace(), so both round alike.
    r->box.addPoint(p0 + e1);
    r->box.addPoint(p0 + e2);
    bounds.addBox(r->box);
    // number counts down, so 12000 faces poll at 10000, 5000 and 0. Stopping here leaves fewer
    // records than faces, which is why the count below comes from the list.
    if (progress && number % 5000 == 0 && progress->pollAbort()) break;
  }
  padTreeBounds(bounds);

  if (threaded) {
    FaceTreeBuild::runWorkers(*this, workers[0], root, bounds, progress);
    for (int i = 0; i < workerCount; i++) workers[i].releaseData();
  } else {
    buildNode(root, bounds, records, records->countUnlocked(), 1, progress, records, 1);
    delete ownRecords;
  }

  FaceTreeBuild::finish(*this);

  if (progress) {
    // stored can exceed the number of faces, as a face across a plane may end up in several
    // leaves. lv avoids dividing by zero when an aborted build made no leaf.
    const int leaves = leafCount, stored = leafFaces.count();
    const int lv = leaves > 0 ? leaves : 1;
    progress->message(ProgressCallback::levelStatistics, "SDTree statistics:\n");
    progress->beginBlock();
    progress->message(ProgressCallback::levelStatistics, "Total number of faces stored: %i", numFaces);
    progress->message(ProgressCallback::levelStatistics, "Max tree depth: %i", int(maxDepth));
    progress->message(ProgressCallback::levelStatistics, "Average tree depth: %g",
                      double(float(depthSum) / float(lv)));
    progress->message(ProgressCallback::levelStatistics, "Number of tree nodes: %i", nodes.count());
    progress->message(ProgressCallback::levelStatistics, "Number of tree faces: %i", stored);
    progress->message(ProgressCallback::levelStatistics, "Number of tree leafs: %i", leaves);
    progress->message(ProgressCallback::levelStatistics, "Average faces/leaf: %g",
                      double(float(stored) / float(lv)));
    progress->endBlock();
  }
  if (freeBuildData) freeBuildLists();
}

// workerCount is left alone: a threaded build() goes by the null pointer and sets it again.
template <class F, int A, int B>
void SDTree<F, A, B>::freeBuildLists() {
  for (int i = 0; i < workerCount && workers; i++) workers[i].releaseData();
  delete[] workers;
  workers = nullptr;
}

template <class F, int A, int B>
void SDTree<F, A, B>::makeLeaf(SDTreeNode* node, RecordList* list, int count, int level) {
  F** array = leafFaces.newElements(count);
  node->count = copyLeafFaces(array, list, count, "SDTree");
  // The low two bits tag the link: 3 for a leaf, 0 to 2 for a split axis, so an array at 0x1000 is
  // kept as 0x1003. This needs arrays aligned to at least 4 bytes.
  node->link = reinterpret_cast<uintptr_t>(array) | 3;
  leafCount.fetch_add(1, std::memory_order_relaxed);
  depthSum.fetch_add(level, std::memory_order_relaxed);
}

template <class F, int A, int B>
void SDTree<F, A, B>::clipFace(const F* face, int axis, float split, StaticBox& lower, StaticBox& upper) const {
  Vector p[3];
  Vector e1, e2;
  faceEdges(face, mesh, p[0], e1, e2);
  p[1] = p[0] + e1;
  p[2] = p[0] + e2;
  lower.init();
  upper.init();
  const double d0 = double(p[0][axis]) - double(split);
  const double d[3] = {d0, double(float(e1[axis] + d0)), double(float(e2[axis] + d0))};
  for (int i = 0; i < 3; i++) {
    if (d[i] <= 0) lower.addPoint(p[i]);
    if (d[i] >= 0) upper.addPoint(p[i]);
  }
  static const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (const auto& e : edges) {
    int s = e[0], t = e[1];
    // Strictly opposite signs mean a crossing. With x at 0, 4 and 1 and a split at 2, d is -2, 2
    // and -1: edges 0-1 and 1-2 cross, the first at f = 2 / 4 = 0.5.
    if (d[s] * d[t] < 0) {
      Vector dir = p[t] - p[s];
      float f = float(-d[s] / double(dir[axis]));
      Vector x = p[s] + dir * f;
      // The computed point may miss the plane by rounding; setting it keeps both boxes from
      // reaching past the split.
      x[axis] = split;
      lower.addPoint(x);
      upper.addPoint(x);
    }
  }
}

// The split with the least cost: cutting off the empty space on a side of
// the faces' box keeps the level, a cut at the box's midpoint counts the
// faces on each side and goes a level down. Axis -1: none.
template <class F, int A, int B>
TreeSplit SDTree<F, A, B>::chooseSplit(const StaticBox& nodeBox, const StaticBox& facesBox, RecordList* list,
                                       int count, int level) const {
  const Vector mid = facesBox.center();
  SplitExtent ext[3];
  for (int a = 0; a < 3; a++)
    ext[a] = {nodeBox.pmin[a], nodeBox.pmax[a], facesBox.pmin[a], facesBox.pmax[a], mid[a],
              !(facesBox.pmax[a] - facesBox.pmin[a] < 1e-6f)};
  struct Areas {
    const StaticBox& nodeBox;
    void extent(const Record& r, float lo[3], float hi[3]) const {
      for (int a = 0; a < 3; a++) lo[a] = r.box.pmin[a], hi[a] = r.box.pmax[a];
    }
    // Half the surface of the node's box cut to [lo, hi] on axis a, the usual measure of how
    // likely a ray is to meet the piece.
    float pieceCost(int a, float lo, float hi) const {
      StaticBox b = nodeBox;
      b.pmin[a] = lo;
      b.pmax[a] = hi;
      return halfArea(b);
    }
  };
  int sideCounts = 0;
  return cheapestSplit(ext, list, count, level, "SDTree", Areas{nodeBox}, sideCounts);
}

// Distributes the node's records at the plane: the left ones stay in the
// list from its start, the right ones go to rightTarget, and a face across
// the plane is clipped into its part on each side. False when the build was
// aborted meanwhile.
template <class F, int A, int B>
bool SDTree<F, A, B>::partition(RecordList* list, int count, int axis, float split, RecordList* rightTarget,
                                ProgressCallback* progress, int& leftCount, int& rightCount) {
  struct AtPlane {
    const SDTree& tree;
    int axis;
    float split;
    int side(const Record& rec) const {
      // For split 2, a box from 0 to 2 goes left, 2 to 5 right and 1 to 3 is clipped. A flat face
      // on the plane passes this first test, so it goes left alone.
      if (split >= rec.box.pmax[axis]) return -1;
      return rec.box.pmin[axis] >= split ? 1 : 0;
    }
    void clip(const Record& rec, Record& lower, Record& upper, bool& keepLower, bool& keepUpper) const {
      tree.clipFace(rec.face, axis, split, lower.box, upper.box);
      // clipFace() cuts the whole triangle, but this record may be just a piece left by earlier
      // planes; the old box limits it again. That can leave nothing on a side, seen as an inverted
      // range on the axis.
      intersectBoxes(lower.box, rec.box);
      intersectBoxes(upper.box, rec.box);
      keepUpper = upper.box.pmin[axis] <= upper.box.pmax[axis];
      keepLower = lower.box.pmin[axis] <= lower.box.pmax[axis];
    }
  };
  return partitionRecords(list, count, rightTarget, progress, leftCount, rightCount, "SDTree",
                          AtPlane{*this, axis, split});
}

template <class F, int A, int B>
void SDTree<F, A, B>::buildNode(SDTreeNode* node, const StaticBox& nodeBox, RecordList* list, int count, int level,
                                ProgressCallback* progress, RecordList* storage, int depth) {
  atomicMax(maxDepth, level);
  if (count < 1) return;
  if (progress && progress->getAbort()) return;

  StaticBox facesBox;
  forEachRecord(list, count, "SDTree", [&](const Record& r) { facesBox.addBox(r.box); });

  const int limit = int(treeLeafLimit(level, maxLevels, faceLevelCoef));
  // The limit depends on level, which cuts of empty space leave unchanged, so depth is checked on
  // its own.
  if (facesBox.isEmpty() || count <= limit || depth > depthLimit() ||
      belowLeafSize(nodeBox.size(), std::max(minLeafSize, 1e-6f))) {
    makeLeaf(node, list, count, level);
    return;
  }

  const TreeSplit choice = chooseSplit(nodeBox, facesBox, list, count, level);
  if (choice.axis < 0) {
    makeLeaf(node, list, count, level);
    return;
  }
  const int axis = choice.axis, childLevel = choice.childLevel;
  const float split = choice.split;

  // The two children lie side by side, so one pointer serves both and its low bits are free for
  // the axis.
  SDTreeNode* children = nodes.newElements(2);
  node->split = split;
  node->link = reinterpret_cast<uintptr_t>(children) | uintptr_t(axis);
  StaticBox leftBox = nodeBox, rightBox = nodeBox;
  leftBox.pmax[axis] = split;
  rightBox.pmin[axis] = split;

  // partition() is passed as a callback because buildChildren() supplies the list that the right
  // records go to.
  FaceTreeBuild::buildChildren(*this, children, leftBox, children + 1, rightBox, list, count, childLevel, progress,
                               storage, depth, "SDTree", [&](RecordList* rightTarget, int& leftCount, int& rightCount) {
                                 return partition(list, count, axis, split, rightTarget, progress, leftCount,
                                                  rightCount);
                               });
}

template class SDTree<TexFace, 20000, 20000>;
template class SDTree<MeshInfoFace, 1000, 1000>;

}  // namespace TUtils
