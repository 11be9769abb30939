#include "raycast/rayserver/SDTreeBunch.h"

#include "geometry/treekit/AlignedArrays.h"
#include "geometry/treekit/TreeBuildHelpers.h"
#include "platform/core/ProgressCallback.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace TeskRaycast {

namespace {

inline void growBox(StaticBox& b, float x0, float y0, float z0, float x1, float y1, float z1) {
  if (x0 < b.pmin.x) b.pmin.x = x0;
  if (y0 < b.pmin.y) b.pmin.y = y0;
  if (z0 < b.pmin.z) b.pmin.z = z0;
  if (x1 > b.pmax.x) b.pmax.x = x1;
  if (y1 > b.pmax.y) b.pmax.y = y1;
  if (z1 > b.pmax.z) b.pmax.z = z1;
}

// max(|x| * rel, floor): the tolerances of the surface-area rule.
inline float tolerance(float x, float rel, float floor) { return std::max(std::fabs(x) * rel, floor); }

// Events sort on one 64-bit key: the position made an unsigned integer of the
// same order (-0 taken as 0), then the kind class (end, planar, start).
inline uint64_t eventKey(const SplitEvent& e) {
  uint32_t bits;
  const float p = e.position + 0.0f;
  std::memcpy(&bits, &p, 4);
  bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  return (uint64_t(bits) << 8) | uint64_t(e.kind & 12);
}

}  // namespace

template <class Triangle>
bool FaceBoxList<Triangle>::resize(int n) {
  if (n <= capacity && faces) return true;
  release();
  size_t entries = size_t(n > 0 ? n : 0);
  for (int k = 0; k < 6; k++) bounds[k] = static_cast<float*>(alignedArrayAlloc(entries * sizeof(float)));
  faces = static_cast<Triangle**>(alignedArrayAlloc(entries * sizeof(Triangle*)));
  bool ok = faces != nullptr;
  for (int k = 0; k < 6; k++) ok = ok && bounds[k] != nullptr;
  if (!ok) {
    release();
    return false;
  }
  capacity = n;
  return true;
}

template <class Triangle>
void FaceBoxList<Triangle>::release() {
  for (int k = 0; k < 6; k++) {
    alignedArrayFree(bounds[k]);
    bounds[k] = nullptr;
  }
  alignedArrayFree(faces);
  faces = nullptr;
  count = capacity = 0;
}

#define SDTB_TEMPLATE template <class Triangle, template <class, int> class Storage, int storageBlockSize, int nodeBlockSize>
#define SDTB SDTreeBunch<Triangle, Storage, storageBlockSize, nodeBlockSize>

SDTB_TEMPLATE
void SDBuildDataBunch<Triangle, Storage, storageBlockSize, nodeBlockSize>::run() { tree->runJob(*this); }

SDTB_TEMPLATE
SDTB::SDTreeBunch() { maxLevels = std::min(maxLevels, 100); }

SDTB_TEMPLATE
SDTB::~SDTreeBunch() {
  freeMem();
  delete[] threadData;
}

SDTB_TEMPLATE
void SDTB::clearTree() {
  {
    CriticalSectionGuard guard(leafLock);
    nodes.freeAll();
  }
  std::free(packedNodes);
  packedNodes = nullptr;
  numPackedNodes = 0;
  std::free(packedBlocks);
  packedBlocks = nullptr;
  numLeafBlocks = 0;
  leafFaces.freeAll();
  {
    CriticalSectionGuard guard(statsLock);
    maxDepth = numLeaves = levelSum = 0;
    numTreeFaces = 0;
  }
  sceneBox.init();
  root = nullptr;
  flatArrayFree(flatFaces);
  flatFaces = nullptr;
  delete[] workers;
  workers = nullptr;
  numWorkers = 0;
}

SDTB_TEMPLATE
void SDTB::releaseThreadData() {
  for (int i = 0; i < numThreadData; i++) threadData[i].releaseStorage();
}

SDTB_TEMPLATE
void SDTB::freeMem() {
  this->triangles.freeAll();
  clearTree();
  releaseThreadData();
}

SDTB_TEMPLATE
int64_t SDTB::getMemUsage() {
  uint64_t bytes = uint64_t(leafFaces.bytesHeld());
  {
    CriticalSectionGuard guard(leafLock);
    for (int i = 0; i < numThreadData; i++) bytes += threadData[i].bytesHeld();
  }
  bytes += uint64_t(this->triangles.bytesHeld());
  if (flatFaces) bytes += 8 * uint64_t(numTreeFaces);
  bytes += uint64_t(nodes.bytesHeld());
  if (packedNodes) bytes += sizeof(SDTreeNode) * (uint64_t(numPackedNodes) + 1);
  if (packedBlocks) bytes += sizeof(LeafFaceBlock) * uint64_t(numLeafBlocks);
  if (workers) bytes += sizeof(Worker) * uint64_t(numWorkers);
  return int64_t(bytes);
}

SDTB_TEMPLATE
bool SDTB::reserveBuildStorage(int t, int n) {
  ThreadData& td = threadData[t];
  if (!td.levelFirst) td.resetLevelList();
  td.levelCurrent = td.levelFirst;
  bool ok = true;
  if (n > 0) {
    int64_t levelSize = 2 * int64_t(n) + 15, ownSize = int64_t(n) + 15;
    ok = levelSize <= INT_MAX && allocationAllowed(0, t) && td.levelFirst->list.resize(int(levelSize)) &&
         td.ownStore.resize(int(ownSize));
  }
  if (!ok) {
    td.levelFirst->list.release();
    td.ownStore.release();
    return false;
  }
  td.levelFirst->list.count = 0;
  td.ownStore.count = 0;
  return true;
}

SDTB_TEMPLATE
bool SDTB::growLevel(int t, int n) {
  FaceList& list = threadData[t].levelCurrent->list;
  bool waited = false;
  for (;;) {
    list.count = 0;
    if (n == 0 || (list.faces && list.capacity >= n + 15)) break;
    if (int64_t(n) + 15 > INT_MAX) return false;
    if (allocationAllowed(1, t) && list.resize(n + 15)) break;
    list.release();
    // Without other jobs to give memory back, a failed growth fails at once.
    if (!threaded) return false;
    memoryWaiters.fetch_add(1);
    waited = true;
    const bool released = memoryReleased.wait(400);
    // Every job that still runs waits for memory (queued jobs cannot give
    // any back before they run): free what idle workers hold, or give up.
    // The count of running jobs is taken, not of pending ones: with fewer
    // manager threads than build threads, queued jobs would keep the waiters
    // waiting for ever. Once the build is aborted nobody waits any longer.
    const bool giveUp = aborted.load() || (!released && jobsRunning.load() <= memoryWaiters.load() &&
                                           releaseIdleWorkers() == 0);
    memoryWaiters.fetch_sub(1);
    if (giveUp) return false;
  }
  if (waited && memoryWaiters.load() == 0) memoryReleased.reset();
  return true;
}

SDTB_TEMPLATE
uint64_t SDTB::releaseIdleWorkers() {
  uint64_t freed = 0;
  for (int i = 0; i < numWorkers; i++) {
    if (!pool.tryClaim(workers[i])) continue;
    freed += uint64_t(threadData[i].ownStore.capacity > 0 ? threadData[i].ownStore.capacity : 0);
    threadData[i].releaseStorage();
    pool.unclaim(workers[i]);
  }
  return freed;
}

SDTB_TEMPLATE
void SDTB::runJob(Worker& job) {
  jobsRunning.fetch_add(1);
  const int t = job.threadIndex;
  buildNode(job.node, job.cell, job.facesBox, job.faces, job.faceCount, job.level, t, job.progress, job.eventBlock,
            job.depth, job.axisHint);
  ThreadData& td = threadData[t];
  if (memoryWaiters.load() > 0) {
    td.releaseStorage();
    job.eventBlock = nullptr;
    memoryReleased.set();
    pool.lock.enter();
  } else {
    FaceList& list = td.levelCurrent->list;
    list.count = std::max(0, list.count - job.faceCount);
    popLevel(t);
    pool.lock.enter();
    td.giveEventBlock(job.eventBlock);
    job.eventBlock = nullptr;
  }
  jobsRunning.fetch_sub(1);
  pool.finishLocked(job);
  pool.lock.leave();
}

SDTB_TEMPLATE
bool SDTB::ensureLevelRoom(int t, int n) {
  ThreadData& td = threadData[t];
  FaceList& current = td.levelCurrent->list;
  if (int64_t(current.capacity) - current.count >= int64_t(n) + 15) return true;
  if (!td.levelCurrent->next) {
    auto* fresh = new typename ThreadData::LevelNode;
    fresh->prev = td.levelCurrent;
    td.levelCurrent->next = fresh;
  }
  td.levelCurrent = td.levelCurrent->next;
  return growLevel(t, std::max(n, td.ownStore.capacity));
}

SDTB_TEMPLATE
void SDTB::popLevel(int t) {
  ThreadData& td = threadData[t];
  if (td.levelCurrent->list.count == 0 && td.levelCurrent->prev) td.levelCurrent = td.levelCurrent->prev;
}

SDTB_TEMPLATE
void SDTB::clipFaceToPlane(const Triangle* tri, int a, float p, StaticBox& left, StaticBox& right) {
  left.init();
  right.init();
  const Vector A = tri->vertex(0), B = tri->vertex(1), C = tri->vertex(2);
  const float dA = A[a] - p, dB = B[a] - p, dC = C[a] - p;
  const Vector* v[3] = {&A, &B, &C};
  const float d[3] = {dA, dB, dC};
  for (int i = 0; i < 3; i++) {
    if (d[i] <= 0) left.addPoint(*v[i]);
    if (d[i] >= 0) right.addPoint(*v[i]);
  }
  auto cross = [&](Vector q) {
    q[a] = p;
    left.addPoint(q);
    right.addPoint(q);
  };
  auto clamp01 = [](float t) { return t < 0 ? 0.0f : (t > 1 ? 1.0f : t); };
  if (dA * dB < 0) cross(A + (B - A) * clamp01(-dA / (B[a] - A[a])));
  if (dB * dC < 0) cross(B + (C - B) * clamp01(-dB / (C[a] - B[a])));
  if (dA * dC < 0) cross(C - (C - A) * clamp01(dC / (C[a] - A[a])));
}

SDTB_TEMPLATE
void SDTB::partitionFaces(const ListRef& faces, int t, int target, int a, int count, float p, StaticBox& leftBox,
                          StaticBox& rightBox, int& leftCount, int& rightCount) {
  leftBox.init();
  rightBox.init();
  FaceList& own = threadData[t].ownStore;
  FaceList& right = threadData[target].levelCurrent->list;
  const FaceList& src = *faces.list;
  const float* srcMin = src.bounds[a];
  const float* srcMax = src.bounds[3 + a];
  int w = 0, r = right.count;
  auto addBlockBox = [](StaticBox& b, const FaceList& l, int at) {
    for (int k = 0; k < 3; k++) {
      float lo = b.pmin[k], hi = b.pmax[k];
      for (int j = 0; j < 16; j++) {
        lo = std::min(lo, l.bounds[k][at + j]);
        hi = std::max(hi, l.bounds[3 + k][at + j]);
      }
      b.pmin[k] = lo;
      b.pmax[k] = hi;
    }
  };
  auto moveBlock = [](FaceList& to, int at, const FaceList& from, int i) {
    // memmove: in place, a left block may overlap the one it came from.
    for (int k = 0; k < 6; k++) std::memmove(to.bounds[k] + at, from.bounds[k] + i, 16 * sizeof(float));
    std::memmove(to.faces + at, from.faces + i, 16 * sizeof(Triangle*));
  };
  // In place when the node's list is the own store: every face read gives at
  // most one left entry, so the write position never passes the read one,
  // and a block of 16 is classified before any of it is written.
  const int end = faces.first + count;
  for (int base = faces.first; base < end; base += 16) {
    const int n = std::min(16, end - base);
    if (n == 16) {
      unsigned leftMask = 0, rightMask = 0;
      for (int j = 0; j < 16; j++) {
        leftMask |= unsigned(srcMax[base + j] <= p) << j;
        rightMask |= unsigned(p <= srcMin[base + j]) << j;
      }
      if (leftMask == 0xffffu) {
        moveBlock(own, w, src, base);
        addBlockBox(leftBox, own, w);
        w += 16;
        continue;
      }
      if ((rightMask & ~leftMask) == 0xffffu) {
        moveBlock(right, r, src, base);
        addBlockBox(rightBox, right, r);
        r += 16;
        continue;
      }
    }
    for (int i = base; i < base + n; i++) {
      const float lo = srcMin[i], hi = srcMax[i];
      if (hi <= p) {
        own.copyEntry(w, src, i);
        growBox(leftBox, own.bounds[0][w], own.bounds[1][w], own.bounds[2][w], own.bounds[3][w], own.bounds[4][w],
                own.bounds[5][w]);
        w++;
      } else if (p <= lo) {
        right.copyEntry(r, src, i);
        growBox(rightBox, right.bounds[0][r], right.bounds[1][r], right.bounds[2][r], right.bounds[3][r],
                right.bounds[4][r], right.bounds[5][r]);
        r++;
      } else {
        const StaticBox b = src.box(i);
        Triangle* tri = src.faces[i];
        StaticBox lb, rb;
        clipFaceToPlane(tri, a, p, lb, rb);
        lb.pmin = vmax(lb.pmin, b.pmin);
        lb.pmax = vmin(lb.pmax, b.pmax);
        rb.pmin = vmax(rb.pmin, b.pmin);
        rb.pmax = vmin(rb.pmax, b.pmax);
        if (rb.pmin[a] <= rb.pmax[a]) {
          right.setBox(r, rb);
          right.faces[r++] = tri;
          rightBox.addBox(rb);
        }
        if (lb.pmin[a] <= lb.pmax[a]) {
          own.setBox(w, lb);
          own.faces[w++] = tri;
          leftBox.addBox(lb);
        }
      }
    }
  }
  leftCount = w;
  rightCount = r - right.count;
  right.count = r;
}

SDTB_TEMPLATE
float SDTB::findSplitClassic(const StaticBox& cell, const StaticBox& fb, int level, const ListRef& faces, int count,
                             SplitChoice& choice) const {
  const int s = std::max(1, int(std::floor(std::log10(float(count)))));
  float mid[3];
  for (int a = 0; a < 3; a++) mid[a] = (fb.pmin[a] + fb.pmax[a]) * 0.5f;

  // Face counts on each side of the midpoints, from a sample: of every group
  // of 16 s entries the four runs of four at offsets 0, 4s, 8s and 12s, then
  // every s-th entry of the rest (every face when s is 1).
  const FaceList& list = *faces.list;
  int L[3] = {0, 0, 0}, R[3] = {0, 0, 0};
  auto countFace = [&](int i) {
    for (int a = 0; a < 3; a++) {
      L[a] += list.bounds[a][i] <= mid[a];
      R[a] += mid[a] <= list.bounds[3 + a][i];
    }
  };
  const int group = 16 * s, whole = count / group;
  for (int g = 0; g < whole; g++) {
    const int base = faces.first + g * group;
    for (int run = 0; run < 4; run++)
      for (int j = 0; j < 4; j++) countFace(base + run * 4 * s + j);
  }
  for (int i = faces.first + whole * group, end = faces.first + count; i < end; i += s) countFace(i);
  for (int a = 0; a < 3; a++) {
    L[a] *= s;
    R[a] *= s;
  }

  double best = double(1e36f);
  choice.axis = 255;
  for (int a = 0; a < 3; a++) {
    if (fb.pmax[a] - fb.pmin[a] < 1e-6f) continue;
    const int a1 = (a + 1) % 3, a2 = (a + 2) % 3;
    const float e1 = cell.pmax[a1] - cell.pmin[a1], e2 = cell.pmax[a2] - cell.pmin[a2];
    auto halfArea = [&](float x) { return x * (e1 + e2) + e1 * e2; };
    if (fb.pmin[a] > cell.pmin[a]) {
      const double K = double(float(count) * halfArea(cell.pmax[a] - fb.pmin[a]));
      if (best > K) {
        best = emptySideFactor * K;
        choice = SplitChoice{uint8_t(a), fb.pmin[a], level, 0, count, 0};
      }
    }
    if (cell.pmax[a] > fb.pmax[a]) {
      const double K = double(float(count) * halfArea(fb.pmax[a] - cell.pmin[a]));
      if (best > K) {
        best = emptySideFactor * K;
        choice = SplitChoice{uint8_t(a), fb.pmax[a], level, count, 0, 0};
      }
    }
    const float M = float(L[a]) * halfArea(mid[a] - cell.pmin[a]) + float(R[a]) * halfArea(cell.pmax[a] - mid[a]);
    if (best >= M) {
      best = M;
      choice = SplitChoice{uint8_t(a), mid[a], level + 1, L[a], R[a], 0};
    }
  }
  choice.cost = float(best);
  return choice.cost;
}

SDTB_TEMPLATE
void SDTB::makeEvents(const StaticBox& cell, const FaceList& list, int first, int n, int indexBase,
                      EventBlock& block) {
  // Cross-sections of the cell perpendicular to each axis.
  float section[3];
  for (int a = 0; a < 3; a++) {
    const int a1 = (a + 1) % 3, a2 = (a + 2) % 3;
    section[a] = float(std::fabs((double(cell.pmax[a1]) - cell.pmin[a1]) * (double(cell.pmax[a2]) - cell.pmin[a2])));
  }
  SplitEvent* out = block.events + block.count;
  for (int i = 0; i < n; i++) {
    const uint8_t face = uint8_t(indexBase + i);
    for (int a = 0; a < 3; a++) {
      const float lo = list.bounds[a][first + i], hi = list.bounds[3 + a][first + i];
      if (std::fabs(double(hi) - double(lo)) >= double(1e-6f)) {
        *out++ = SplitEvent{lo, uint8_t(8 + a), face};
        *out++ = SplitEvent{hi, uint8_t(a), face};
      } else if (section[a] >= 1e-6f) {
        *out++ = SplitEvent{lo, uint8_t(4 + a), face};
      }
    }
  }
  block.count = uint64_t(out - block.events);
}

SDTB_TEMPLATE
void SDTB::sortEvents(SplitEvent* events, int n) {
  // One integer per event, its order key above its list index: a total
  // order whatever the positions hold, and equal keys keep their order.
  n = std::min(n, int(EventBlock::capacity));
  uint64_t keys[EventBlock::capacity];
  SplitEvent copy[EventBlock::capacity];
  for (int i = 0; i < n; i++) {
    keys[i] = (eventKey(events[i]) << 16) | uint64_t(i);
    copy[i] = events[i];
  }
  std::sort(keys, keys + n);
  for (int i = 0; i < n; i++) events[i] = copy[keys[i] & 0xffff];
}

SDTB_TEMPLATE
SweepResult SDTB::sweepEvents(const StaticBox& cell, const EventBlock& block, int count) const {
  SweepResult result;
  result.cost = INFINITY;
  const uint64_t n = block.count;
  if (n == 0) return result;
  uint64_t NL[3] = {0, 0, 0}, NR[3] = {uint64_t(count), uint64_t(count), uint64_t(count)};
  float best = INFINITY;
  const SplitEvent* ev = block.events;
  for (uint64_t i = 0; i < n;) {
    const float t = ev[i].position;
    const int u = ev[i].kind & 3;
    uint64_t pe = 0, pp = 0, ps = 0;
    while (i < n && ev[i].kind == u && ev[i].position == t) pe++, i++;
    while (i < n && ev[i].kind == u + 4 && ev[i].position == t) pp++, i++;
    while (i < n && ev[i].kind == u + 8 && ev[i].position == t) ps++, i++;
    NR[u] -= pe + pp;
    const int u1 = (u + 1) % 3, u2 = (u + 2) % 3;
    const float e = cell.pmax[u] - cell.pmin[u], e1 = cell.pmax[u1] - cell.pmin[u1], e2 = cell.pmax[u2] - cell.pmin[u2];
    const float A = e * (e1 + e2) + e1 * e2;
    const float PL = ((t - cell.pmin[u]) * (e1 + e2) + e1 * e2) / A;
    const float PR = ((e1 + e2) * (cell.pmax[u] - t) + e1 * e2) / A;
    const float emptySide = float(emptySideFactor);
    const uint64_t Lc = NL[u] + pp, Rc = NR[u], Lc2 = NL[u], Rc2 = NR[u] + pp;
    float U = ((float(Rc) * PR + float(Lc) * PL) * intersectionCost + traversalCost) * (Lc && Rc ? 1.0f : emptySide);
    float V = ((float(Lc2) * PL + float(Rc2) * PR) * intersectionCost + traversalCost) * (Lc2 && Rc2 ? 1.0f : emptySide);
    const float volL = std::fabs((t - cell.pmin[u]) * e1 * e2), volR = std::fabs((cell.pmax[u] - t) * e1 * e2);
    const bool flatL = volL < std::max(volL * 1e-6f, 1e-6f), flatR = volR < std::max(volR * 1e-6f, 1e-6f);
    if ((flatL && Lc == 0) || (flatR && Rc == 0)) U = INFINITY;
    if ((flatL && Lc2 == 0) || (flatR && Rc2 == 0)) V = INFINITY;
    const float m = std::min(U, V);
    if (best > m) {
      best = m;
      result.axis = u;
      result.position = t;
      result.planarRight = U < V ? 0 : 1;
    }
    NL[u] += ps + pp;
  }
  if (best == INFINITY) return SweepResult{0, INFINITY, -1, 0};
  result.cost = best;
  return result;
}

SDTB_TEMPLATE
BinnedResult SDTB::findSplitBinned(const StaticBox& cell, const StaticBox& fb, int a, const ListRef& faces,
                                   int count) const {
  const int a1 = (a + 1) % 3, a2 = (a + 2) % 3;
  const float cmin = cell.pmin[a], cmax = cell.pmax[a];
  const float Ea = cmax - cmin, e1 = cell.pmax[a1] - cell.pmin[a1], e2 = cell.pmax[a2] - cell.pmin[a2];
  const float fmin = fb.pmin[a];
  const float E = fb.pmax[a] - fmin;
  if (std::fabs(E) < tolerance(E, 2.1e-6f, 2.1e-6f)) {
    // The faces lie in one plane: put it just below or just above them.
    const float p0 = fmin, dL = p0 - cmin, dR = cmax - p0;
    const float A = Ea * (e1 + e2) + e1 * e2;
    const float N = float(count), f = float(emptySideFactor);
    float CR = (N * (dR * (e1 + e2) + e1 * e2) / A * intersectionCost + traversalCost) * f;
    float CL = (N * (dL * (e1 + e2) + e1 * e2) / A * intersectionCost + traversalCost) * f;
    const float vR = std::fabs(dR * e1 * e2), vL = std::fabs(dL * e1 * e2);
    if (vR < std::max(1e-6f * vR, 1e-6f)) CL = INFINITY;
    if (vL < std::max(1e-6f * vL, 1e-6f)) CR = INFINITY;
    if (CR <= CL) return BinnedResult{p0 - tolerance(p0, 1e-6f, 1e-6f), CR};
    return BinnedResult{p0 + tolerance(p0, 1e-6f, 1e-6f), CL};
  }
  const int s = std::max(1, int(std::floor(std::log10(float(count)))));
  uint64_t minBins[50] = {}, maxBins[50] = {};
  const float span = E + tolerance(E, 1e-6f, 1e-6f);
  const float w = span / 48.0f;
  const double scale = 48.0 / double(span);
  auto bin = [&](float v) {
    const double x = (double(v) - double(fmin)) * scale;
    if (!(x > -2.0)) return 0;  // below the faces box by a bin or more, or NaN
    if (x >= 49.0) return 49;
    return std::min(49, std::max(0, int(x) + 1));
  };
  const FaceList& list = *faces.list;
  const float* lo = list.bounds[a] + faces.first;
  const float* hi = list.bounds[3 + a] + faces.first;
  for (int i = 0; i < count; i += s) {
    minBins[bin(lo[i])]++;
    maxBins[bin(hi[i])]++;
  }
  float pos[49], NL[49], NR[49];
  {
    uint64_t left = 0, right = 0;
    for (int j = 0; j < 50; j++) right += maxBins[j];
    for (int j = 0; j < 49; j++) {
      left += minBins[j];
      right -= maxBins[j];
      NL[j] = float(uint64_t(s) * left);
      NR[j] = float(uint64_t(s) * right);
    }
  }
  pos[0] = cmin - tolerance(cmin, 1e-6f, 1e-6f);
  pos[48] = cmax + tolerance(cmax, 1e-6f, 1e-6f);
  for (int j = 1; j <= 47; j++) pos[j] = fmin + float(j) * w;
  const float f = float(emptySideFactor);
  if (minBins[0] == 0) NL[0] *= f, NR[0] *= f;
  if (maxBins[49] == 0) NL[48] *= f, NR[48] *= f;
  float AL[49], AR[49];
  for (int j = 0; j < 49; j++) {
    const float dl = pos[j] - cmin, dr = cmax - pos[j];
    AL[j] = e1 * dl + e1 * e2 + dl * e2;
    AR[j] = e1 * dr + e1 * e2 + dr * e2;
  }
  float bestCost = FLT_MAX, bestPos = cmin;
  for (int j = 0; j < 48; j++) {
    const float W = std::max(pos[j + 1] - pos[j], 0.0f);
    const float dNL = NL[j + 1] - NL[j], dNR = NR[j + 1] - NR[j];
    const float dAL = AL[j + 1] - AL[j], dAR = AR[j + 1] - AR[j];
    auto cost = [&](float t) { return (NL[j] + dNL * t) * (AL[j] + dAL * t) + (NR[j] + dNR * t) * (AR[j] + dAR * t); };
    const float c2 = dNL * dAL + dNR * dAR;
    const float c1 = AL[j] * dNL + AR[j] * dNR + NL[j] * dAL + NR[j] * dAR;
    float c, p;
    const float tStar = -c1 / (2.0f * c2);
    if (c2 > 0 && tStar >= -1e-6f && tStar <= 1.00000095f) {
      c = cost(tStar);
      p = pos[j] + tStar * W;
    } else {
      const float f0 = cost(0.0f), f1 = cost(1.0f);
      c = std::min(f0, f1);
      p = f1 < f0 ? pos[j] + W : pos[j];
    }
    if (c < bestCost) {
      bestCost = c;
      bestPos = p;
    }
  }
  // Nothing below the start value (only infinities or NaN): no plane.
  if (!(bestCost < FLT_MAX)) return BinnedResult{bestPos, INFINITY};
  if ((bestPos == pos[0] && NL[0] < 1e-6f) || (bestPos == pos[48] && NR[48] < 1e-6f))
    return BinnedResult{bestPos, INFINITY};
  return BinnedResult{bestPos, bestCost * intersectionCost / (Ea * (e1 + e2) + e1 * e2) + traversalCost};
}

SDTB_TEMPLATE
void SDTB::partitionFacesWithEvents(const StaticBox& cell, const ListRef& faces, int t, int target,
                                    const EventBlock& events, EventBlock*& leftEvents, EventBlock*& rightEvents, int a,
                                    int count, float p, StaticBox& leftBox, StaticBox& rightBox, int planarRight,
                                    int& leftCount, int& rightCount) {
  enum : uint8_t { bothSides, leftSide, rightSide };
  uint8_t side[64];
  uint8_t newIndex[64];
  bool markLeft[64] = {}, markRight[64] = {};
  leftCount = rightCount = 0;
  const int n = std::min(count, 64);
  for (int i = 0; i < n; i++) side[i] = bothSides;
  ThreadData& td = threadData[t];
  leftEvents = td.takeEventBlock();
  rightEvents = td.takeEventBlock();
  for (uint64_t k = 0; k < events.count; k++) {
    const SplitEvent& e = events.events[k];
    if ((e.kind & 3) != a || e.face >= n) continue;
    const int kindClass = e.kind & 12;
    if (kindClass == 0) {
      if (e.position <= p) side[e.face] = leftSide;
    } else if (kindClass == 8) {
      if (e.position >= p) side[e.face] = rightSide;
    } else {
      if (e.position < p)
        side[e.face] = leftSide;
      else if (e.position > p)
        side[e.face] = rightSide;
      else if (e.position == p)
        side[e.face] = planarRight ? rightSide : leftSide;
    }
  }
  leftBox.init();
  rightBox.init();
  FaceList& own = td.ownStore;
  FaceList& right = threadData[target].levelCurrent->list;
  const FaceList& src = *faces.list;
  const int rightFirst = right.count;
  int w = 0, r = rightFirst;
  bool cut = false;
  // In place as partitionFaces: the left write position never passes the read one.
  for (int i = 0; i < n; i++) {
    const int from = faces.first + i;
    if (side[i] == leftSide) {
      newIndex[i] = uint8_t(w);
      own.copyEntry(w, src, from);
      leftBox.addBox(own.box(w));
      w++;
    } else if (side[i] == rightSide) {
      newIndex[i] = uint8_t(r - rightFirst);
      right.copyEntry(r, src, from);
      rightBox.addBox(right.box(r));
      r++;
    } else {
      cut = true;
      const StaticBox b = src.box(from);
      Triangle* tri = src.faces[from];
      StaticBox lb, rb;
      clipFaceToPlane(tri, a, p, lb, rb);
      lb.pmin = vmax(lb.pmin, b.pmin);
      lb.pmax = vmin(lb.pmax, b.pmax);
      rb.pmin = vmax(rb.pmin, b.pmin);
      rb.pmax = vmin(rb.pmax, b.pmax);
      if (rb.pmin[a] <= rb.pmax[a]) {
        markRight[r - rightFirst] = true;
        right.setBox(r, rb);
        right.faces[r++] = tri;
        rightBox.addBox(rb);
      }
      if (lb.pmin[a] <= lb.pmax[a]) {
        markLeft[w] = true;
        own.setBox(w, lb);
        own.faces[w++] = tri;
        leftBox.addBox(lb);
      }
    }
  }
  leftCount = w;
  rightCount = r - rightFirst;
  right.count = r;

  // Faces that stay whole keep their events, in order, renumbered.
  SplitEvent* le = leftEvents->events;
  SplitEvent* re = rightEvents->events;
  for (uint64_t k = 0; k < events.count; k++) {
    SplitEvent e = events.events[k];
    if (e.face >= n) continue;
    if (side[e.face] == leftSide) {
      e.face = newIndex[e.face];
      *le++ = e;
    } else if (side[e.face] == rightSide) {
      e.face = newIndex[e.face];
      *re++ = e;
    }
  }
  leftEvents->count = uint64_t(le - leftEvents->events);
  rightEvents->count = uint64_t(re - rightEvents->events);
  if (!cut) return;

  // The parts of cut faces get new events from their clipped boxes, sorted
  // and merged in; at equal keys the copied events come first.
  EventBlock* fresh[2] = {td.takeEventBlock(), td.takeEventBlock()};
  for (int i = 0; i < leftCount; i++)
    if (markLeft[i]) makeEvents(cell, own, i, 1, i, *fresh[0]);
  for (int i = 0; i < rightCount; i++)
    if (markRight[i]) makeEvents(cell, right, rightFirst + i, 1, i, *fresh[1]);
  EventBlock** child[2] = {&leftEvents, &rightEvents};
  for (int k = 0; k < 2; k++) {
    EventBlock* N = fresh[k];
    if (N->count) {
      sortEvents(N->events, int(N->count));
      EventBlock* O = *child[k];
      EventBlock* merged = td.takeEventBlock();
      uint64_t io = 0, in = 0, m = 0;
      while (io < O->count && in < N->count) {
        const SplitEvent& x = N->events[in];
        const SplitEvent& y = O->events[io];
        if (x.position < y.position || (x.position == y.position && (x.kind & 12) < (y.kind & 12)))
          merged->events[m++] = N->events[in++];
        else
          merged->events[m++] = O->events[io++];
      }
      while (io < O->count) merged->events[m++] = O->events[io++];
      while (in < N->count) merged->events[m++] = N->events[in++];
      merged->count = m;
      td.giveEventBlock(O);
      *child[k] = merged;
    }
    td.giveEventBlock(N);
  }
}

SDTB_TEMPLATE
void SDTB::makeLeaf(SDTreeNode* node, const ListRef& faces, int count, int level, int t) {
  int64_t index;
  Triangle** slots;
  {
    CriticalSectionGuard guard(leafLock);
    index = leafFaces.countUnlocked();
    slots = leafFaces.newElements(count);
  }
  std::memcpy(slots, faces.list->faces + faces.first, sizeof(Triangle*) * size_t(count));
  node->count = uint32_t(count);
  node->first = uint32_t(index);
  node->word = 3;  // the face blocks come with packTree()
  ThreadData& td = threadData[t];
  td.leaves++;
  td.levelTotal += level;
  td.blocks += (count + LeafFaceBlock::width - 1) / LeafFaceBlock::width;
}

SDTB_TEMPLATE
void SDTB::buildNode(SDTreeNode* node, const StaticBox& cell, const StaticBox& facesBox, const ListRef& faces,
                     int count, int level, int t, ProgressCallback* progress, EventBlock* events, int depth,
                     int axisHint) {
  if (depth > threadData[t].deepest) threadData[t].deepest = depth;
  const bool sah = optLevel != 0;
  const bool invalidCell =
      !sah && (cell.pmin.x > cell.pmax.x || cell.pmin.y > cell.pmax.y || cell.pmin.z > cell.pmax.z);
  if (count < 1 || aborted.load(std::memory_order_relaxed) || (progress && progress->getAbort()) || invalidCell) {
    node->makeEmptyLeaf();
    return;
  }
  ThreadData& td = threadData[t];

  // Leaf test.
  const double dx = double(cell.pmax.x) - cell.pmin.x, dy = double(cell.pmax.y) - cell.pmin.y,
               dz = double(cell.pmax.z) - cell.pmin.z;
  const float s = std::max(minLeafSize, 1e-6f);
  const bool tooSmall = dx * dx + dy * dy + dz * dz < double(s) * s;
  const float levels = float(maxLevels > 0 ? maxLevels : 1);
  if (!sah) {
    const int limit = maxLevels > 2 * level
                          ? truncateToInt(float(level) * faceLevelCoef + 1.0f)
                          : truncateToInt(float(level) * faceLevelCoef * float(level - maxLevels / 2 + 1) + 1.0f);
    if (facesBox.isEmpty() || count <= limit || level > maxLevels || tooSmall || depth >= maxTreeDepth) {
      makeLeaf(node, faces, count, level, t);
      return;
    }
  } else {
    const double h = std::fabs((dy + dz) * dx + dy * dz);
    if (h < std::max(h * double(1e-6f), double(1e-6f)) || level > maxLevels || tooSmall || depth > 4 * maxLevels) {
      makeLeaf(node, faces, count, level, t);
      return;
    }
  }

  // Split search.
  SplitChoice choice;
  uint8_t planarRight = 0;
  int rightExpected = count;
  bool split;
  if (!sah) {
    choice.axis = 255;
    findSplitClassic(cell, facesBox, level, faces, count, choice);
    split = choice.axis != 255;
    rightExpected = choice.rightEstimate;
    // A split whose children together would hold too many of the node's
    // faces is not worth it: up to 7/3 of them at level 0, 1 at maxLevels.
    if (split && float(choice.leftEstimate + choice.rightEstimate) >=
                     float(count) * ((-4.0f * float(level) / levels + 7.0f) / 3.0f))
      split = false;
  } else {
    choice.childLevel = level + 1;
    if (count < 64) {
      if (!events) {
        events = td.takeEventBlock();
        makeEvents(cell, *faces.list, faces.first, count, 0, *events);
        sortEvents(events->events, int(events->count));
      }
      const SweepResult r = sweepEvents(cell, *events, count);
      split = r.axis >= 0 && r.axis <= 2;
      choice.axis = uint8_t(r.axis);
      choice.position = r.position;
      choice.cost = r.cost;
      planarRight = r.planarRight;
    } else {
      auto negligible = [](double e) { return std::fabs(e) < std::max(std::fabs(e) * 2.1e-6, 2.1e-6); };
      const double extent[3] = {dx, dy, dz};
      float best = FLT_MAX;
      choice.axis = 255;
      if (count < 1536) {
        for (int a = 0; a < 3; a++) {
          if (negligible(extent[a])) continue;
          const BinnedResult r = findSplitBinned(cell, facesBox, a, faces, count);
          if (r.cost < best) {
            best = r.cost;
            choice.axis = uint8_t(a);
            choice.position = r.position;
          }
        }
      } else {
        int a = axisHint % 3;
        while (negligible(extent[a])) {
          a = (a + 1) % 3;
          if (a == axisHint % 3) break;
        }
        if (!negligible(extent[a])) {
          const BinnedResult r = findSplitBinned(cell, facesBox, a, faces, count);
          if (r.cost < FLT_MAX) {
            best = r.cost;
            choice.axis = uint8_t(a);
            choice.position = r.position;
          }
        }
        // Empty-space planes just outside the faces on the other axes,
        // counted exactly over all faces.
        const FaceList& list = *faces.list;
        for (int u = 0; u < 3; u++) {
          if (u == a || negligible(extent[u])) continue;
          const int u1 = (u + 1) % 3, u2 = (u + 2) % 3;
          const float cmin = cell.pmin[u], cmax = cell.pmax[u];
          const float e = cmax - cmin, e1 = cell.pmax[u1] - cell.pmin[u1], e2 = cell.pmax[u2] - cell.pmin[u2];
          const float A = e * (e1 + e2) + e1 * e2;
          const float planes[2] = {facesBox.pmin[u] - tolerance(facesBox.pmin[u], 1e-6f, 1e-6f),
                                   facesBox.pmax[u] + tolerance(facesBox.pmax[u], 1e-6f, 1e-6f)};
          const float* lo = list.bounds[u] + faces.first;
          const float* hi = list.bounds[3 + u] + faces.first;
          for (int k = 0; k < 2; k++) {
            const float x = planes[k];
            int nL = 0, nR = 0;
            for (int i = 0; i < count; i++) {
              nL += lo[i] <= x;
              nR += x <= hi[i];
            }
            const float dl = x - cmin, dr = cmax - x;
            const float AL = e1 * dl + e1 * e2 + dl * e2, AR = e1 * dr + e1 * e2 + dr * e2;
            float c = ((float(nL) * AL + float(nR) * AR) * intersectionCost / A + traversalCost) *
                      (nL == 0 || nR == 0 ? float(emptySideFactor) : 1.0f);
            const float vL = std::fabs(dl * e1 * e2), vR = std::fabs(dr * e1 * e2);
            if ((vL < std::max(1e-6f * vL, 1e-6f) && nL == 0) || (vR < std::max(1e-6f * vR, 1e-6f) && nR == 0))
              c = INFINITY;
            if (c < best) {
              best = c;
              choice.axis = uint8_t(u);
              choice.position = x;
              rightExpected = k == 0 ? count : 0;
            }
          }
        }
      }
      split = choice.axis != 255 && best < FLT_MAX;
      choice.cost = best;
      // No event block of this thread is in use at a node this large.
      td.resetEventBlocks();
    }
    // The leaf's cost falls from 1.1 to 0.5 times its faces' intersection
    // cost as the level approaches maxLevels.
    if (split && choice.cost > float(count) * intersectionCost * (1.1f - 0.6f * float(level) / levels)) split = false;
  }
  if (!split) {
    makeLeaf(node, faces, count, level, t);
    return;
  }

  const int a = choice.axis;
  const float position = choice.position;
  SDTreeNode* children = nodes.newElements(2);
  node->split = position;
  node->word = uint64_t(uintptr_t(children)) | uint64_t(a);
  StaticBox leftCell = cell, rightCell = cell;
  leftCell.pmax[a] = position;
  rightCell.pmin[a] = position;
  const int childHint = (axisHint + 1) % 3;

  // Hand the right subtree to an idle worker when it is large enough.
  int target = t;
  Worker* handOff = nullptr;
  if (rightExpected > 128 && threaded && pool.pending() < numWorkers) {
    for (int i = 0; i < numWorkers; i++) {
      if (!pool.tryClaim(workers[i])) continue;
      if (reserveBuildStorage(i, count)) {
        handOff = &workers[i];
        handOff->node = children + 1;
        handOff->cell = rightCell;
        handOff->level = choice.childLevel;
        handOff->threadIndex = i;
        handOff->depth = depth + 1;
        handOff->axisHint = uint8_t(childHint);
        target = i;
      } else {
        pool.unclaim(workers[i]);
      }
      break;
    }
  }
  if (rightExpected > 128 && progress) progress->setProgressTotal(progress->getProgressTotal());
  if (!ensureLevelRoom(target, count) || (progress && progress->getAbort())) {
    aborted.store(true, std::memory_order_relaxed);
    if (handOff) pool.unclaim(*handOff);
    node->makeEmptyLeaf();
    if (sah) td.resetEventBlocks();
    return;
  }
  auto* rightNode = threadData[target].levelCurrent;
  const int rightFirst = rightNode->list.count;
  StaticBox leftBox, rightBox;
  int leftCount, rightCount;
  EventBlock *leftEvents = nullptr, *rightEvents = nullptr;
  if (!sah || count >= 64)
    partitionFaces(faces, t, target, a, count, position, leftBox, rightBox, leftCount, rightCount);
  else
    partitionFacesWithEvents(cell, faces, t, target, *events, leftEvents, rightEvents, a, count, position, leftBox,
                             rightBox, planarRight, leftCount, rightCount);
  td.extraFaces.fetch_add(leftCount + rightCount - count, std::memory_order_relaxed);

  const ListRef leftList{0, &td.ownStore}, rightList{rightFirst, &rightNode->list};
  if (handOff) {
    handOff->eventBlock = rightEvents;
    handOff->faceCount = rightCount;
    handOff->faces = rightList;
    handOff->facesBox = rightBox;
    rightEvents = nullptr;
    pool.start(*handOff);
    buildNode(children, leftCell, leftBox, leftList, leftCount, choice.childLevel, t, progress, leftEvents, depth + 1,
              childHint);
    td.giveEventBlock(leftEvents);
    return;
  }
  buildNode(children, leftCell, leftBox, leftList, leftCount, choice.childLevel, t, progress, leftEvents, depth + 1,
            childHint);
  td.giveEventBlock(leftEvents);
  buildNode(children + 1, rightCell, rightBox, rightList, rightCount, choice.childLevel, t, progress, rightEvents,
            depth + 1, childHint);
  rightNode->list.count = std::max(0, rightNode->list.count - rightCount);
  popLevel(t);
  td.giveEventBlock(rightEvents);
}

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
  leafFaces.freeAll();
  return flatFaces != nullptr;
}

SDTB_TEMPLATE
bool SDTB::packTree() {
  const int count = nodes.count();
  if (!root || count < 1) return false;
  // The root alone in entry 0, entry 1 unused, pairs from entry 2 on.
  const size_t entries = size_t(count) + 1;
  auto* packed = static_cast<SDTreeNode*>(walkArrayAlloc(sizeof(SDTreeNode) * entries));
  auto* blocks = static_cast<LeafFaceBlock*>(walkArrayAlloc(sizeof(LeafFaceBlock) * size_t(numLeafBlocks)));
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
      if (n == 0) continue;
      LeafFaceBlock* b = blocks + nextBlock;
      Triangle* const* faces = flatFaces + p.from->first;
      for (int i = 0; i < n; i++) b[i / LeafFaceBlock::width].set(i % LeafFaceBlock::width, faces[i]->p, int32_t(faces[i]->id));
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
    p.to->word = uint64_t(uintptr_t(pair)) | uint64_t(p.from->tag());
    pending.push_back(Pending{children + 1, pair + 1});
    pending.push_back(Pending{children, pair});
  }
  numPackedNodes = count;
  packedNodes = packed;
  packedBlocks = blocks;
  root = packed;
  CriticalSectionGuard guard(leafLock);
  nodes.freeAll();
  return true;
}

SDTB_TEMPLATE
void SDTB::build(ProgressCallback* progress, ThreadManager* manager, int threadCount, int freeWorkers) {
  clearTree();
  aborted.store(false);
  threaded = false;
  if (threadCount <= 0) threadCount = numProcessors;
  if (threadCount != numThreadData) {
    delete[] threadData;
    threadData = nullptr;
    numThreadData = 0;
    threadData = new ThreadData[size_t(threadCount)];
    numThreadData = threadCount;
  }
  for (int i = 0; i < numThreadData; i++) {
    ThreadData& td = threadData[i];
    td.deepest = td.leaves = td.levelTotal = 0;
    td.blocks = 0;
  }
  const int total = this->triangles.count();
  if (total <= 0) return;
  for (int i = 0; i < numThreadData; i++) threadData[i].resetLevelList();
  if (progress) {
    progress->setProgressValue(0);
    progress->setProgressTotal(total);
  }
  if (multithreaded) {
    if (!workers) {
      if (progress) progress->message(ProgressCallback::levelProgress, "Creating and initializing %i thread(s).\n", threadCount);
      workers = new Worker[size_t(threadCount)];
      numWorkers = threadCount;
      for (int i = 0; i < threadCount; i++) workers[i].init(this, i, progress);
    }
    if (progress)
      progress->message(ProgressCallback::levelProgress, "Allocating memory for build data of %i faces (%i bytes, %.1f MB).\n",
                        total, int(8 * int64_t(total) > INT_MAX ? INT_MAX : 8 * int64_t(total)),
                        double(float(8.0 * double(total) * (1.0 / 1048576.0))));
    pool.tryClaim(workers[0]);
  }
  if (progress) progress->message(ProgressCallback::levelProgress, "Initializing face build data.\n");
  if (!reserveBuildStorage(0, total)) {
    if (progress)
      progress->message(ProgressCallback::levelProgress, "Cannot allocate enough memory for first build thread!\n");
    clearTree();
    return;
  }

  // Gather the faces whose normal is usable; the rest cannot be hit.
  FaceList& own = threadData[0].ownStore;
  int accepted = 0;
  bool stop = false;
  for (auto* b = this->triangles.firstBlock(); b && !stop; b = b->next) {
    for (int i = 0; i < b->used; i++) {
      Triangle* tri = &b->elements[i];
      const Vector p0 = tri->vertex(0), p1 = tri->vertex(1), p2 = tri->vertex(2);
      const Vector n = triangleNormal(p1 - p0, p2 - p0);
      const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      if (!std::isfinite(len) || len < 1e-12f) continue;
      StaticBox box;
      box.addPoint(p0);
      box.addPoint(p1);
      box.addPoint(p2);
      own.setBox(accepted, box);
      own.faces[accepted] = tri;
      sceneBox.addBox(box);
      accepted++;
      if (progress && accepted % 5000 == 0 && progress->pollAbort()) {
        stop = true;
        break;
      }
    }
  }
  own.count = accepted;
  if (progress) progress->gatheringFinished();

  if (multithreaded && manager) {
    threaded = true;
    if (progress) progress->message(ProgressCallback::levelProgress, "Creating 'done' event.\n");
    pool.begin(manager);
    memoryWaiters.store(0);
    jobsRunning.store(0);
    if (progress) progress->message(ProgressCallback::levelProgress, "Starting first thread.\n");
    root = nodes.newElement();
    Worker& first = workers[0];
    first.node = root;
    first.cell = first.facesBox = sceneBox;
    first.faces = ListRef{0, &own};
    first.faceCount = accepted;
    first.level = 1;
    first.depth = 1;
    first.axisHint = 0;
    first.eventBlock = nullptr;
    first.threadIndex = 0;
    pool.start(first);
    if (progress) {
      progress->message(ProgressCallback::levelProgress, "Waiting for thread completion.\n");
      progress->beginWait();
    }
    pool.waitAll(100, [&] {
      if (!progress) return;
      progress->idle();
      int64_t extra = 0;
      for (int i = 0; i < numThreadData; i++) extra += threadData[i].extraFaces.load(std::memory_order_relaxed);
      progress->setProgressTotal(total + extra);
      {
        CriticalSectionGuard guard(leafLock);
        progress->setProgressValue(leafFaces.count());
      }
      if (progress->pollAbort()) progress->setAbort(1);
    });
    if (progress) progress->endWait();
    threaded = false;
    if (progress) progress->message(ProgressCallback::levelProgress, "Releasing thread resources.\n");
    for (int i = 0; i < numThreadData; i++) {
      threadData[i].ownStore.release();
      for (auto* n = threadData[i].levelFirst; n; n = n->next) n->list.release();
      threadData[i].clearLevelList();
    }
  } else {
    root = nodes.newElement();
    buildNode(root, sceneBox, sceneBox, ListRef{0, &own}, accepted, 0, 0, progress, nullptr, 0, 0);
    threadData[0].ownStore.release();
    for (auto* n = threadData[0].levelFirst; n; n = n->next) n->list.release();
    threadData[0].clearLevelList();
  }

  {
    CriticalSectionGuard guard(statsLock);
    for (int i = 0; i < numThreadData; i++) {
      ThreadData& td = threadData[i];
      maxDepth = std::max(maxDepth, td.deepest);
      numLeaves += td.leaves;
      levelSum += td.levelTotal;
      numLeafBlocks += td.blocks;
      td.deepest = td.leaves = td.levelTotal = 0;
      td.blocks = 0;
    }
  }
  const bool wasAborted = aborted.load();
  const bool flattened = !wasAborted && flattenLeafFaces() && packTree();
  if (flattened && !aborted.load()) {
    if (progress) progress->buildFinished();
    releaseThreadData();
    if (progress) {
      const int leaves = numLeaves;
      progress->message(ProgressCallback::levelStatistics, "SDTree statistics:");
      progress->beginBlock();
      progress->message(ProgressCallback::levelStatistics, "Total number of faces stored: %i", total);
      progress->message(ProgressCallback::levelStatistics, "Max tree depth: %i", maxDepth);
      // With no leaf holding faces (only degenerate triangles) the averages are 0.
      progress->message(ProgressCallback::levelStatistics, "Average tree depth: %g",
                        leaves ? double(float(levelSum) / float(leaves)) : 0.0);
      progress->message(ProgressCallback::levelStatistics, "Number of tree nodes: %i", getNodeCount());
      progress->message(ProgressCallback::levelStatistics, "Number of tree faces: %i", int(numTreeFaces));
      progress->message(ProgressCallback::levelStatistics, "Number of tree leafs: %i", leaves);
      progress->message(ProgressCallback::levelStatistics, "Average faces/leaf: %g",
                        leaves ? double(float(numTreeFaces) / float(leaves)) : 0.0);
      progress->message(ProgressCallback::levelStatistics, "Memory usage: %.2f MB",
                        double(getMemUsage()) * (1.0 / 1048576.0));
      progress->endBlock();
    }
    if (freeWorkers) {
      delete[] workers;
      workers = nullptr;
      numWorkers = 0;
    }
  } else {
    if (progress) progress->buildFinished();
    if (!flattened && !wasAborted && progress)
      progress->message(ProgressCallback::levelProgress, "Not enough memory to save faces for rendering!\n");
    clearTree();
  }
}

SDTB_TEMPLATE
int SDTB::intersect(RayRecord& ray, int) const {
  if (!root) return 0;
  double tnear = ray.minDistance;
  double tfar = std::min(ray.maxDistance, ray.hit.distance);
  const float* box = &sceneBox.pmin.x;  // min x y z, max x y z
  for (int a = 0; a < 3; a++) {
    const int s = ray.dirSign[a];
    // A zero direction component on a slab plane gives NaN: the ray lies in
    // the plane and is not cut by it.
    const double lo = (double(box[3 * s + a]) - ray.origin[a]) * ray.invDirection[a];
    const double hi = (double(box[3 * (1 - s) + a]) - ray.origin[a]) * ray.invDirection[a];
    if (lo > tnear) tnear = lo;
    if (hi < tfar) tfar = hi;
    ray.testStart = tnear;
    ray.testEnd = tfar;
  }
  if (!(tnear <= tfar * (1.0 + 1.0 / 1048576.0))) return 0;

  struct Entry {
    const SDTreeNode* node;
    double tnear, tfar;
  };
  // One entry per inner node on the deepest path, which the build measured:
  // empty-space cuts keep the level, so the depth is not bounded by maxLevels
  // (faces lying in many parallel planes, as walls and floors do, are cut off
  // one plane at a time), only by maxTreeDepth.
  constexpr int localEntries = 256;
  Entry local[localEntries];
  Entry* stack = local;
  if (maxDepth >= localEntries) stack = static_cast<Entry*>(__builtin_alloca(sizeof(Entry) * (size_t(maxDepth) + 1)));

  const int culling = ray.faceCulling & 3;
  // The leaf test's wide form where the processor has AVX2; same answers.
  auto* const testLeaf = haveAvx2() ? testLeafFaceBlocksAvx2 : testLeafFaceBlocksSse2;
  const SDTreeNode* node = root;
  const double ox = ray.origin[0], oy = ray.origin[1], oz = ray.origin[2];
  const double origin[3] = {ox, oy, oz};
  const double inv[3] = {ray.invDirection[0], ray.invDirection[1], ray.invDirection[2]};
  const int sign[3] = {ray.dirSign[0] != 0, ray.dirSign[1] != 0, ray.dirSign[2] != 0};
  int visited = 0;
  int sp = 0;
  bool found = false;
  for (;;) {
    visited++;
    if (!node->isLeaf()) {
      const int a = node->tag();
      const double t = (double(node->split) - origin[a]) * inv[a];
      const SDTreeNode* children = node->children();
      const SDTreeNode* nearChild = children + sign[a];
      const SDTreeNode* farChild = children + (1 - sign[a]);
      if ((t - tfar) * (t - tnear) <= 0) {
        stack[sp++] = Entry{farChild, t, tfar};
        tfar = t;
        node = nearChild;
      } else if (t >= tnear) {
        node = nearChild;
      } else if (t < tnear) {
        node = farChild;
      } else {
        // NaN: the ray runs inside the plane; both children may hold its hit.
        stack[sp++] = Entry{farChild, tnear, tfar};
        node = nearChild;
      }
      continue;
    }
    if (const uint32_t n = node->count) {
      const uint64_t first = node->firstFace();
      const LeafFaceBlock* blocks = node->blocks();
      // The leaf's faces lie in one run: ask for all of its lines at once.
      const char* bytes = reinterpret_cast<const char*>(blocks);
      const size_t span = sizeof(LeafFaceBlock) * ((n + LeafFaceBlock::width - 1) / LeafFaceBlock::width);
      for (size_t off = 64; off < span; off += 64) __builtin_prefetch(bytes + off);
      __builtin_prefetch(flatFaces + first);  // read on a hit
      // Widened so that a face lying in a split plane is found from both sides;
      // never beyond the ray's own range.
      ray.testStart = std::max(ray.minDistance, tnear * 0.99999 - 1e-5);
      ray.testEnd = std::min(std::min(ray.hit.distance, ray.maxDistance), tfar * 1.00001 + 1e-5);
      const int hitIndex = testLeaf(blocks, n, ray, culling);
      if (hitIndex >= 0) {
        ray.hit.primitive = flatFaces[first + uint64_t(hitIndex)];
        found = true;
      }
    }
    if (sp == 0) break;
    --sp;
    node = stack[sp].node;
    tnear = stack[sp].tnear;
    tfar = stack[sp].tfar;
    ray.testStart = tnear;
    ray.testEnd = tfar;
    if (ray.hit.distance < tnear) break;
  }
  ray.hit.visitedNodes += visited;
  return found && ray.hit.distance <= ray.maxDistance ? 1 : 0;
}

template struct FaceBoxList<SimpleStaticTriangle>;
template class SDTreeBunch<SimpleStaticTriangle, DefaultStorage, 20000, 20000>;

}  // namespace TeskRaycast
