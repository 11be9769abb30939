#include "raycast/rayserver/MBTriangleTree.h"

#include "geometry/treekit/TreeBuildHelpers.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/ThreadManager.h"
#include "raycast/rayserver/SimpleStaticTriangle.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace TeskRaycast {

namespace {

// The cost of a region with extents a, b, c, d (x, y, z, time).
inline float regionCost(const float e[4]) {
  return e[0] * e[1] * e[2] + e[0] * e[1] * e[3] + e[0] * e[2] * e[3] + e[1] * e[2] * e[3];
}

// Vertex i of tri at time t, in position form (before the build's rewrite).
void vertexAt(const SimpleMovingTriangle& tri, int i, double t, double out[3]) {
  const double f = tri.isStatic() ? 0.0 : (t - tri.time0) / (double(tri.time1) - tri.time0);
  for (int a = 0; a < 3; a++) out[a] = double(tri.p[3 * i + a]) + (double(tri.q[3 * i + a]) - tri.p[3 * i + a]) * f;
}

// The triangle's own average velocity; 0 when it does not move.
void triangleVelocity(const SimpleMovingTriangle& tri, Vector& v) {
  if (tri.isStatic()) {
    v = Vector(0, 0, 0);
    return;
  }
  const float span = 3.0f * (tri.time1 - tri.time0);
  for (int a = 0; a < 3; a++)
    v[a] = ((tri.q[a] - tri.p[a]) + (tri.q[3 + a] - tri.p[3 + a]) + (tri.q[6 + a] - tri.p[6 + a])) / span;
}

// Bounds of the triangle over [lo, hi] (clamped to its own interval).
MotionBounds faceBounds(const SimpleMovingTriangle& tri, float lo, float hi) {
  MotionBounds b;
  triangleVelocity(tri, b.velocity);
  const float a = tri.isStatic() ? lo : std::max(lo, tri.time0);
  const float e = tri.isStatic() ? hi : std::min(hi, tri.time1);
  for (int i = 0; i < 3; i++)
    for (float t : {a, e}) {
      double p[3];
      vertexAt(tri, i, t, p);
      addMovingPoint(b, p, double(t));
    }
  b.t0 = a;
  b.t1 = e;
  return b;
}

// The nine segments of a straddling record, cut at the plane: end points on
// either side join that side, a crossing point joins both.
void clipRecord(const MBFaceBuildData& rec, int axis, float position, const Vector& v, float T0, float T1,
                MotionBounds& left, MotionBounds& right) {
  const SimpleMovingTriangle& tri = *rec.triangle;
  const double s = tri.isStatic() ? T0 : std::max(T0, tri.time0);
  const double e = tri.isStatic() ? T1 : std::min(T1, tri.time1);
  double at[2][3][3];
  for (int i = 0; i < 3; i++) {
    vertexAt(tri, i, s, at[0][i]);
    vertexAt(tri, i, e, at[1][i]);
  }
  // In double precision, a time plane cutting a segment where its time
  // interpolates.
  const CrossingTime interpolated = CrossingTime::interpolated;
  for (int k = 0; k < 2; k++) {
    const double t = k ? e : s;
    for (int i = 0; i < 3; i++)
      clipFaceBounds<double>(at[k][i], t, at[k][(i + 1) % 3], t, axis, position, v, left, right, interpolated);
  }
  for (int i = 0; i < 3; i++) clipFaceBounds<double>(at[0][i], s, at[1][i], e, axis, position, v, left, right, interpolated);
}

}  // namespace

struct MBTriangleTree::Worker : TreeBuildJob {
  MBTriangleTree* tree = nullptr;
  ProgressCallback* progress = nullptr;
  RecordList records;
  MotionBounds region;
  MBNode* node = nullptr;
  int level = 0, depth = 0;

  void run() override {
    try {
      tree->buildNode(node, region, records, int(records.size()), level, progress, records, depth);
    } catch (...) {
      // Out of memory: what was built stays, the rest are empty leaves.
      tree->abortSeen.store(true);
    }
    records.clear();
    tree->pool.finish(*this);
  }
};

MBTriangleTree::MBTriangleTree() = default;

MBTriangleTree::~MBTriangleTree() {
  freeMem();
  for (Worker* w : workers) delete w;
}

void MBTriangleTree::freeMem() {
  triangles.freeAll();
  edgeForm = false;
  nodes.freeAll();
  leafFaces.freeAll();
  root = nullptr;
  rootRegion = MotionBounds();
}

StaticBox MBTriangleTree::getSceneBox() const {
  StaticBox b;
  if (!root) return b;
  b = rootRegion.box;
  return b;
}

bool MBTriangleTree::aborted(ProgressCallback* progress) const {
  return abortSeen.load(std::memory_order_relaxed) || (progress && progress->getAbort());
}

MBTriangleTree::Worker* MBTriangleTree::claimWorker() {
  if (pool.pending() >= int(workers.size())) return nullptr;
  for (Worker* w : workers)
    if (pool.tryClaim(*w)) return w;
  return nullptr;
}

// The records in edge form (p0, p1 - p0, p2 - p0 at each time), or back in
// position form for another build.
void MBTriangleTree::setEdgeForm(bool edges) {
  if (edgeForm == edges) return;
  const float sign = edges ? -1.0f : 1.0f;
  for (auto* b = triangles.firstBlock(); b; b = b->next)
    for (int i = 0; i < b->used; i++) {
      SimpleMovingTriangle& tri = b->elements[i];
      for (float* v : {tri.p, tri.q})
        for (int a = 0; a < 3; a++) {
          v[3 + a] += sign * v[a];
          v[6 + a] += sign * v[a];
        }
    }
  edgeForm = edges;
}

void MBTriangleTree::build(ProgressCallback* progress, ThreadManager* manager) {
  // A second build reads positions, as the first did.
  setEdgeForm(false);
  nodes.freeAll();
  leafFaces.freeAll();
  maxDepth.store(0);
  handOffs.store(0);
  abortSeen.store(false);
  root = nodes.newElement();
  *root = MBNode();
  rootRegion = MotionBounds();

  const int total = triangles.count();
  if (total <= 0) return;
  if (progress) {
    progress->setProgressValue(0);
    progress->setProgressTotal(total);
  }

  // Without a thread manager there is nobody to hand work to.
  const int numWorkers = multithreaded && manager ? std::max(1, numProcessors) : 1;
  pool.begin(manager);
  if (progress) progress->message(ProgressCallback::levelProgress, "Creating and initializing %i thread(s).\n", numWorkers);
  if (int(workers.size()) != numWorkers) {
    for (Worker* w : workers) delete w;
    workers.clear();
    for (int i = 0; i < numWorkers; i++) {
      workers.push_back(new Worker);
      workers.back()->tree = this;
    }
  }
  for (Worker* w : workers) w->progress = progress;

  const int64_t bytes = int64_t(total) * int64_t(sizeof(MBFaceBuildData));
  if (progress)
    progress->message(ProgressCallback::levelProgress,
                      "Allocating memory for build data of %i faces (%i bytes, %.1f MB).\n", total,
                      int(std::min<int64_t>(bytes, INT_MAX)), double(bytes) * (1.0 / 1048576.0));

  Worker* first = claimWorker();
  if (progress) progress->message(ProgressCallback::levelProgress, "Initializing face build data.\n");
  first->records.clear();
  first->records.reserve(size_t(total));
  const Vector zero(0, 0, 0);
  for (auto* b = triangles.firstBlock(); b; b = b->next)
    for (int i = 0; i < b->used; i++) {
      SimpleMovingTriangle* tri = &b->elements[i];
      bool usable = true;
      for (const float* v : {tri->p, tri->q}) {
        const Vector p0(v[0], v[1], v[2]), p1(v[3], v[4], v[5]), p2(v[6], v[7], v[8]);
        const Vector n = triangleNormal(p1 - p0, p2 - p0);
        const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!(std::isfinite(len) && len > 1e-12f)) usable = false;
      }
      if (!usable) continue;
      MBFaceBuildData rec{tri, faceBounds(*tri, 0.0f, 1.0f)};
      // A triangle whose interval lies outside [0, 1] is never seen by a ray.
      if (rec.bounds.t0 > rec.bounds.t1) continue;
      first->records.push_back(rec);
      mergeBounds(rootRegion, rebaseMovingBox(rec.bounds, zero));
    }

  if (!first->records.empty()) padTreeBounds(rootRegion.box);

  if (progress) {
    progress->message(ProgressCallback::levelProgress, "Creating 'done' event.\n");
    progress->beginWait();
    progress->message(ProgressCallback::levelProgress, "Starting first thread.\n");
  }
  first->region = rootRegion;
  first->node = root;
  first->level = 1;
  first->depth = 1;
  pool.start(*first);

  if (progress) progress->message(ProgressCallback::levelProgress, "Waiting for thread completion.\n");
  pool.waitAll(100, [&] {
    if (!progress) return;
    progress->idle();
    progress->setProgressValue(leafFaces.count());
  });
  if (progress) {
    progress->endWait();
    progress->message(ProgressCallback::levelProgress, "Releasing thread resources.\n");
  }

  setEdgeForm(true);

  if (progress) {
    progress->message(ProgressCallback::levelStatistics, "MBTree statistics:\n");
    progress->beginBlock();
    progress->message(ProgressCallback::levelStatistics, "Number of node faces: %i\n", leafFaces.count());
    progress->message(ProgressCallback::levelStatistics, "Number of tree nodes: %i\n", nodes.count());
    progress->message(ProgressCallback::levelStatistics, "Max tree depth: %i\n", maxDepth.load());
    progress->endBlock();
  }
}

void MBTriangleTree::makeLeaf(MBNode* node, const RecordList& list, int n) {
  // A leaf counts its triangles in 23 bits; beyond that (millions of
  // triangles that no plane separates) the rest are left out.
  n = std::min(n, int(MBNode::maxLeafCount));
  SimpleMovingTriangle** run = leafFaces.newElements(n);
  for (int i = 0; i < n; i++) run[i] = list[size_t(i)].triangle;
  node->link = uint64_t(uintptr_t(run));
  node->word = MBNode::leafBits | uint32_t(n);
}

// The split with the least cost of the node's records (bounds relative to
// v; F their union, R the node's region): cutting off the empty space on a
// side (x, y, z or time) keeps the level, a cut at the jittered midpoint
// counts the records on each side and goes a level down. Axis -1: none, or
// one whose children would together hold too many of the records.
MBTriangleTree::MBSplit MBTriangleTree::chooseSplit(const RecordList& list, int n, const Vector& v,
                                                    const MotionBounds& F, const MotionBounds& R, int level,
                                                    int depth) const {
  float clo[4], chi[4], E[4], fext[4], rlo[4], rhi[4], flo[4], fhi[4];
  for (int a = 0; a < 4; a++) {
    flo[a] = F.lower(a);
    fhi[a] = F.upper(a);
    rlo[a] = R.lower(a);
    rhi[a] = R.upper(a);
    fext[a] = fhi[a] - flo[a];
    E[a] = rhi[a] - rlo[a];
    clo[a] = a < 3 ? std::max(flo[a], rlo[a]) : flo[a];
    chi[a] = a < 3 ? std::min(fhi[a], rhi[a]) : fhi[a];
  }

  DepthJitter jitter(depth);
  float mid[4];
  for (int a = 0; a < 4; a++) {
    const float f = jitter.nextFraction();
    mid[a] = (1 - f) * clo[a] + f * chi[a];
  }
  int nL[4] = {0, 0, 0, 0}, nR[4] = {0, 0, 0, 0};
  for (int i = 0; i < n; i++) {
    const MotionBounds b = rebaseMovingBox(list[size_t(i)].bounds, v);
    for (int a = 0; a < 4; a++) {
      if (b.lower(a) <= mid[a]) nL[a]++;
      if (b.upper(a) >= mid[a]) nR[a]++;
    }
  }

  float best = 1e36f;
  int axis = -1, childLevel = level;
  float position = 0;
  for (int a = 0; a < 4; a++) {
    if (!(fext[a] >= 1e-6f)) continue;
    float e[4] = {E[0], E[1], E[2], E[3]};
    if (flo[a] > rlo[a]) {
      e[a] = rhi[a] - flo[a];
      const float cost = float(n) * regionCost(e);
      if (cost < best) {
        best = cost;
        axis = a;
        position = flo[a];
        childLevel = level;
      }
    }
    if (rhi[a] > fhi[a]) {
      e[a] = fhi[a] - rlo[a];
      const float cost = float(n) * regionCost(e);
      if (cost < best) {
        best = cost;
        axis = a;
        position = fhi[a];
        childLevel = level;
      }
    }
    e[a] = mid[a] - rlo[a];
    const float below = regionCost(e);
    e[a] = rhi[a] - mid[a];
    const float cost = float(nL[a]) * below + float(nR[a]) * regionCost(e);
    if (cost <= best) {
      best = cost;
      axis = a;
      position = mid[a];
      childLevel = level + 1;
    }
  }
  if (axis < 0 || float(nL[axis] + nR[axis]) >= float(n) * (7.0f - 4.0f * float(level) / float(maxLevels)) / 3.0f)
    return MBSplit{};
  return MBSplit{axis, position, childLevel};
}

// Splits the node's records at the plane: those below it stay at the front
// of the list, those above go to the back of dest, a record across it is cut
// into its two parts (a part left empty on the axis is dropped). Answers the
// count kept in the list, or -1 when the build was aborted meanwhile.
int MBTriangleTree::partition(RecordList& list, int n, int axis, float position, const Vector& v,
                              const MotionBounds& R, RecordList& dest, ProgressCallback* progress) {
  int written = 0;
  for (int i = 0; i < n; i++) {
    const MBFaceBuildData rec = list[size_t(i)];
    const MotionBounds b = rebaseMovingBox(rec.bounds, v);
    const float lo = b.lower(axis), hi = b.upper(axis);
    if (position >= hi) {
      list[size_t(written++)] = rec;
    } else if (lo >= position) {
      dest.push_back(rec);
    } else {
      MBFaceBuildData parts[2] = {rec, rec};
      parts[0].bounds.makeEmpty();
      parts[1].bounds.makeEmpty();
      clipRecord(rec, axis, position, v, R.t0, R.t1, parts[0].bounds, parts[1].bounds);
      int kept = 0;
      for (int s = 0; s < 2; s++) {
        intersectBounds(parts[s].bounds, rec.bounds);
        if (!partKept(parts[s].bounds, axis)) continue;
        kept++;
        if (s == 0)
          list[size_t(written++)] = parts[0];
        else
          dest.push_back(parts[1]);
      }
      if (progress) progress->addProgressTotal(kept - 1);
    }
    if (progress && progress->getAbort()) return -1;
  }
  return written;
}

void MBTriangleTree::buildNode(MBNode* node, const MotionBounds& region, RecordList& list, int n, int level,
                       ProgressCallback* progress, RecordList& spill, int depth) {
  if (n < 1 || aborted(progress)) return;
  atomicMax(maxDepth, depth);

  double sum[3] = {0, 0, 0};
  for (int i = 0; i < n; i++)
    for (int a = 0; a < 3; a++) sum[a] += list[size_t(i)].bounds.velocity[a];
  Vector v;
  for (int a = 0; a < 3; a++) v[a] = float(sum[a] / n);
  for (int a = 0; a < 3; a++) node->velocity[a] = v[a];

  MotionBounds F;
  for (int i = 0; i < n; i++) mergeBounds(F, rebaseMovingBox(list[size_t(i)].bounds, v));
  const MotionBounds R = rebaseMovingBox(region, v);
  float E[3];
  for (int a = 0; a < 3; a++) E[a] = R.upper(a) - R.lower(a);

  const int k = 2 * level < maxLevels
                    ? truncateToInt(faceLevelCoef * float(level) + 1.0f)
                    : truncateToInt(faceLevelCoef * float(level) * float(level - maxLevels / 2 + 1) + 1.0f);
  const float leafSize = std::max(minLeafSize, 1e-6f);
  if (depth > maxLevels || n < k || leafSize * leafSize > E[0] * E[0] + E[1] * E[1] + E[2] * E[2]) {
    makeLeaf(node, list, n);
    return;
  }

  const MBSplit choice = chooseSplit(list, n, v, F, R, level, depth);
  if (choice.axis < 0) {
    makeLeaf(node, list, n);
    return;
  }
  const int axis = choice.axis, childLevel = choice.childLevel;
  const float position = choice.position;

  MBNode* children = nodes.newElements(2);
  children[0] = MBNode();
  children[1] = MBNode();
  node->split = position;
  node->link = uint64_t(uintptr_t(children)) | uint64_t(axis);
  MotionBounds leftRegion = R, rightRegion = R;
  leftRegion.setUpper(axis, position);
  rightRegion.setLower(axis, position);

  Worker* helper = n > handOffRecords ? claimWorker() : nullptr;
  RecordList& dest = helper ? helper->records : spill;
  const size_t destStart = dest.size();
  const int leftCount = partition(list, n, axis, position, v, R, dest, progress);
  if (leftCount < 0) {
    dest.resize(destStart);
    if (helper) pool.unclaim(*helper);
    return;
  }
  const int rightCount = int(dest.size() - destStart);

  if (helper) {
    helper->region = rightRegion;
    helper->node = &children[1];
    helper->level = childLevel;
    helper->depth = depth + 1;
    handOffs.fetch_add(1);
    pool.start(*helper);
    buildNode(&children[0], leftRegion, list, leftCount, childLevel, progress, spill, depth + 1);
    return;
  }
  buildNode(&children[0], leftRegion, list, leftCount, childLevel, progress, spill, depth + 1);
  if (aborted(progress)) {
    spill.resize(destStart);
    return;
  }
  // The right records go back over the node's list, last first.
  for (int i = 0; i < rightCount; i++) {
    list[size_t(i)] = spill.back();
    spill.pop_back();
  }
  buildNode(&children[1], rightRegion, list, rightCount, childLevel, progress, spill, depth + 1);
}

}  // namespace TeskRaycast
