// The gizmo tree's storage, triangle acceptance and build (GizmoTree.h).
#include "framework/base/MemoryDiagnostics.h"
#include "geometry/treekit/MotionBounds.h"
#include "shading/brdflib/BRDFPool.h"
#include "volumes/envfog/GizmoTree.h"

#include <cmath>

namespace TeskEnvFog {

namespace {

// x (e1 + e2) + e1 e2, e1 and e2 the node box's extents on the other two axes.
float halfArea(float x, const StaticBox& box, int axis) {
  // Half the surface area of the node box once its extent along axis is cut to x. A 2 by 3 by 4
  // box cut to x = 1 along axis 0 gives 1 * (3 + 4) + 3 * 4 = 19, half of 38.
  const float e1 = box.pmax[(axis + 1) % 3] - box.pmin[(axis + 1) % 3];
  const float e2 = box.pmax[(axis + 2) % 3] - box.pmin[(axis + 2) % 3];
  return x * (e1 + e2) + e1 * e2;
}

bool emptyOnAnAxis(const StaticBox& b) { return b.isEmpty(); }

}  // namespace

template <class Triangle, int TB, int NB>
SDTree<Triangle, TB, NB>::SDTree() : leafPointers(TB), triangles(TB), nodes(NB) {}

template <class Triangle, int TB, int NB>
SDTree<Triangle, TB, NB>::~SDTree() {
  freeMem();
  freeStacks();
}

template <class Triangle, int TB, int NB>
const Triangle* SDTree<Triangle, TB, NB>::addTriangle(const Triangle& t) {
  const Vector p0 = t.vertex(0);
  const Vector n = TeskRaycast::triangleNormal(t.vertex(1) - p0, t.vertex(2) - p0);
  const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
  // Refuses triangles with NaN or infinite corners and those too thin to have a usable normal; the
  // caller sees null. The length is summed in double because squares of large float components
  // would overflow.
  if (!std::isfinite(length) || length < double(1e-12f)) return nullptr;
  Triangle* stored = triangles.newElement();
  *stored = t;
  return stored;
}

template <class Triangle, int TB, int NB>
void SDTree<Triangle, TB, NB>::freeMem() {
  triangles.freeAll();
  nodes.freeAll();
  leafPointers.freeAll();
  // root points into the nodes just freed. Once it is null, intersect returns 0 and a nearest
  // search started from it returns -1.
  root = nullptr;
}

template <class Triangle, int TB, int NB>
void SDTree<Triangle, TB, NB>::rewind() {
  triangles.rewindLocked();
  nodes.rewindLocked();
  leafPointers.rewindLocked();
}

template <class Triangle, int TB, int NB>
int64_t SDTree<Triangle, TB, NB>::getMemUsage() {
  int64_t bytes = 0;
  for (int i = 0; i < stackCount; i++) {
    bytes += int64_t(sizeof(TraversalStack));
    if (stacks[i].buffer) bytes += int64_t(stackBufferBytes(stacks[i].depth));
  }
  return bytes + triangles.bytesHeldLocked() + nodes.bytesHeldLocked() + leafPointers.bytesHeldLocked();
}

template <class Triangle, int TB, int NB>
void SDTree<Triangle, TB, NB>::freeStacks() {
  for (int i = 0; i < stackCount; i++) alignedFree(stacks[i].buffer);
  delete[] stacks;
  stacks = nullptr;
  // With a count of 0, intersect turns away every thread index before it touches stacks.
  stackCount = 0;
}

// Must run after buildNode, since maxDepth sizes the buffers: the ray walk pushes at most one
// entry for each interior node on its path, so the greatest depth bounds its stack.
template <class Triangle, int TB, int NB>
void SDTree<Triangle, TB, NB>::makeStackBuffers() {
  for (int i = 0; i < stackCount; i++) {
    alignedFree(stacks[i].buffer);
    // Cleared before allocating, so that a failure that throws leaves no freed pointer for
    // freeStacks to free again.
    stacks[i].buffer = nullptr;
    // A query needs a stack on every render thread: a buffer that cannot
    // be had fails the build as any other storage of the tree does.
    void* buffer = alignedAlloc(stackBufferBytes(maxDepth));
    if (!buffer) throwAllocationFailure(stackBufferBytes(maxDepth) + 256);
    stacks[i].buffer = buffer;
    stacks[i].depth = maxDepth;
  }
}

// The largest record count that becomes a leaf at once. It grows linearly up to half of maxLevels
// and quadratically beyond. With a coefficient of 1 and maxLevels 60, level 10 gives 11, level 30
// gives 31 and level 40 gives 11 * 40 + 1 = 441.
template <class Triangle, int TB, int NB>
int SDTree<Triangle, TB, NB>::leafThreshold(int level) const {
  if (2 * level < maxLevels) return int(faceLevelCoef * float(level) + 1.0f);
  return int(float(level - maxLevels / 2 + 1) * float(level) * faceLevelCoef + 1.0f);
}

// Rebuilds nodes and leaves from the stored triangles, which are kept, so build can be called
// again after more are added. The work runs on the calling thread; threadCount only sets how many
// ray stacks exist.
template <class Triangle, int TB, int NB>
void SDTree<Triangle, TB, NB>::build(ProgressCallback*, ThreadManager*, int threadCount, int) {
  nodes.freeAll();
  leafPointers.freeAll();
  {
    CriticalSectionGuard guard(treeLock);
    maxDepth = 0;
  }
  root = nodes.newElement();
  rootBox.init();
  if (threadCount < 0) threadCount = 0;
  if (threadCount != stackCount) {
    freeStacks();
    stacks = new TraversalStack[size_t(threadCount)]();
    stackCount = threadCount;
  }
  if (triangles.count() == 0) return;

  FaceList faces(TB);
  triangles.resetIterator();
  int n = 0;
  for (const Triangle* t = triangles.next(); t; t = triangles.next()) {
    Face* f = faces.newElementUnlocked();
    f->triangle = t;
    f->box.init();
    for (int k = 0; k < 3; k++) f->box.addPoint(t->vertex(k));
    rootBox.addBox(f->box);
    n++;
  }
  // The root's records are the whole list, and level and depth both start at 0.
  buildNode(root, rootBox, faces, n, 0, 0);
  // The records are scratch data: leaves point at the stored triangles, not at faces.
  faces.freeAllUnlocked();
  makeStackBuffers();
}

// The node's records are the first n of list; whatever lies behind them belongs to right sides
// still waiting further up. Every call must leave the list as long as it found it, or those would
// be popped wrongly. level rises only at midpoint splits, depth at every step.
template <class Triangle, int TB, int NB>
void SDTree<Triangle, TB, NB>::buildNode(SDTreeNode* node, const StaticBox& box, FaceList& list, int n, int level,
                                         int depth) {
  {
    CriticalSectionGuard guard(treeLock);
    if (depth > maxDepth) maxDepth = depth;
  }
  // The node stays as the storage made it, and queries can still reach it, so a fresh node has to
  // read as a leaf with no triangles.
  if (n < 1 || emptyOnAnAxis(box)) return;

  StaticBox facesBox;
  typename FaceList::Cursor c = list.front();
  for (int i = 0; i < n; i++) facesBox.addBox(list.next(c)->box);

  const float minSize = std::max(minLeafSize, smallestLeafSize);
  const Vector diagonal = box.size();
  if (emptyOnAnAxis(facesBox) || n <= leafThreshold(level) || level > maxLevels ||
      diagonal.lengthSqr() < minSize * minSize || depth > 4 * maxLevels) {
    makeLeaf(node, list, n);
    return;
  }
  Split split;
  if (!chooseSplit(box, facesBox, list, n, level, split)) {
    makeLeaf(node, list, n);
    return;
  }
  // Splits that leave too many records on both sides together end the
  // descent; the allowance shrinks from 7/3 at level 0 to 1 at maxLevels.
  if (float(split.nL + split.nR) >= float(n) * (7.0f - 4.0f * float(level) / float(maxLevels)) / 3.0f) {
    // nL + nR is at most 2n, so this cannot happen while the allowance is above 2, that is below a
    // quarter of maxLevels. At half of maxLevels it is 5/3: 12 records split into 11 and 9 stop
    // here.
    makeLeaf(node, list, n);
    return;
  }

  SDTreeNode* children = nodes.newElements(2);
  node->split = split.position;
  // The children are adjacent, so one address serves both. The axis sits in its low bits, which
  // the node alignment must leave free.
  node->link = reinterpret_cast<uintptr_t>(children) | uintptr_t(split.axis);
  StaticBox leftBox = box, rightBox = box;
  leftBox.pmax[split.axis] = split.position;
  rightBox.pmin[split.axis] = split.position;

  int nLeft = 0, nRight = 0;
  partition(list, n, split, nLeft, nRight);
  // The left side has to be finished first, because the right side's records are then copied over
  // the same front slots.
  buildNode(&children[0], leftBox, list, nLeft, split.childLevel, depth + 1);
  // The right side's records were appended behind everything else; they
  // come back to the front, the last appended first.
  typename FaceList::Cursor front = list.front();
  for (int i = 0; i < nRight; i++) {
    const Face f = *list.popLast();
    *list.next(front) = f;
  }
  buildNode(&children[1], rightBox, list, nRight, split.childLevel, depth + 1);
}

template <class Triangle, int TB, int NB>
bool SDTree<Triangle, TB, NB>::chooseSplit(const StaticBox& nodeBox, const StaticBox& facesBox, FaceList& list,
                                           int n, int level, Split& split) const {
  // The midpoint is that of the faces, not of the node box. A record touching it counts on both
  // sides, so L and R are upper bounds for what partition produces.
  const Vector mid = (facesBox.pmin + facesBox.pmax) * 0.5f;
  int L[3] = {0, 0, 0}, R[3] = {0, 0, 0};
  typename FaceList::Cursor c = list.front();
  for (int i = 0; i < n; i++) {
    const Face* f = list.next(c);
    for (int a = 0; a < 3; a++) {
      if (f->box.pmin[a] <= mid[a]) L[a]++;
      if (f->box.pmax[a] >= mid[a]) R[a]++;
    }
  }
  float best = 1e36f;
  bool found = false;
  auto take = [&](int axis, float position, int childLevel, int nL, int nR, bool left, bool right) {
    split = Split{axis, position, childLevel, nL, nR, left, right};
    found = true;
  };
  for (int a = 0; a < 3; a++) {
    if (facesBox.pmax[a] - facesBox.pmin[a] < thinFacesExtent) continue;
    // Cutting off empty space keeps the level, as no records are separated. In a 10 by 1 by 1 node
    // with 8 faces spanning 4 to 10, the cut costs 8 * (6 * 2 + 1) = 104; a midpoint split at 7
    // with 5 records each side costs 75 + 35 = 110 and loses.
    if (facesBox.pmin[a] > nodeBox.pmin[a]) {
      const float cost = float(n) * halfArea(nodeBox.pmax[a] - facesBox.pmin[a], nodeBox, a);
      if (cost < best) {
        best = cost;
        take(a, facesBox.pmin[a], level, 0, n, false, true);
      }
    }
    if (nodeBox.pmax[a] > facesBox.pmax[a]) {
      const float cost = float(n) * halfArea(facesBox.pmax[a] - nodeBox.pmin[a], nodeBox, a);
      if (cost < best) {
        best = cost;
        take(a, facesBox.pmax[a], level, n, 0, true, false);
      }
    }
    const float cost = float(L[a]) * halfArea(mid[a] - nodeBox.pmin[a], nodeBox, a) +
                       float(R[a]) * halfArea(nodeBox.pmax[a] - mid[a], nodeBox, a);
    if (cost <= best) {  // ties go to the midpoint
      best = cost;
      take(a, mid[a], level + 1, L[a], R[a], true, true);
    }
  }
  return found;
}

template <class Triangle, int TB, int NB>
void SDTree<Triangle, TB, NB>::partition(FaceList& list, int n, const Split& split, int& nLeft,
                                         int& nRight) const {
  const int a = split.axis;
  const float position = split.position;
  // The left side is compacted in place: each record read writes at most one left record, so write
  // never overtakes read.
  typename FaceList::Cursor read = list.front(), write = list.front();
  nLeft = nRight = 0;
  for (int i = 0; i < n; i++) {
    const Face f = *list.next(read);
    // With the plane at 5, a box from 2 to 5 goes left, 5 to 8 right, a flat one at 5 left only,
    // and 2 to 8 is clipped. Empty-space cuts set one flag and never clip.
    if (split.left && position >= f.box.pmax[a]) {
      *list.next(write) = f;
      nLeft++;
    } else if (split.right && f.box.pmin[a] >= position) {
      *list.newElementUnlocked() = f;
      nRight++;
    } else {
      MotionBounds lower, upper;
      for (int k = 0; k < 3; k++)
        clipFaceBounds<float>(f.triangle->vertex(k), 0.0f, f.triangle->vertex((k + 1) % 3), 0.0f, a, position,
                              Vector(0, 0, 0), lower, upper, CrossingTime::atPlane, CrossingCoordinate::onPlane);
      MotionBounds own;
      own.box = f.box;
      own.t0 = own.t1 = 0.0f;
      // The edges clipped are those of the whole triangle. Without this, a record would regain
      // parts that splits higher up had already cut away.
      intersectBounds(lower, own);
      intersectBounds(upper, own);
      if (partKept(upper, a)) {
        *list.newElementUnlocked() = Face{f.triangle, upper.box};
        nRight++;
      }
      if (partKept(lower, a)) {
        *list.next(write) = Face{f.triangle, lower.box};
        nLeft++;
      }
    }
  }
}

template <class Triangle, int TB, int NB>
void SDTree<Triangle, TB, NB>::makeLeaf(SDTreeNode* node, FaceList& list, int n) {
  const Triangle** run = leafPointers.newElements(n);
  typename FaceList::Cursor c = list.front();
  for (int i = 0; i < n; i++) run[i] = list.next(c)->triangle;
  node->count = n;
  // The tag in the low bits is what tells a leaf from an interior node, whose low bits hold an
  // axis.
  node->link = reinterpret_cast<uintptr_t>(run) | SDTreeNode::leafTag;
}

// Instantiates the members defined above for other files to link against; the query members are
// instantiated beside their own definitions.
template class SDTree<SimpleStaticTriangle, 20000, 20000>;

}  // namespace TeskEnvFog
