#include "raycast/rayserver/SDTreeBunch.h"

#include "platform/core/ProgressCallback.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace TeskRaycast {

namespace {

// Arrays read in blocks of 16 start on a 64-byte boundary at least 8 bytes
// into their heap block; the block's address is kept in the 8 bytes below.
void* alignedArrayAlloc(size_t bytes) {
  char* raw = static_cast<char*>(std::malloc(bytes + 128));
  if (!raw) return nullptr;
  uintptr_t start = (uintptr_t(raw) + 8 + 63) & ~uintptr_t(63);
  reinterpret_cast<void**>(start)[-1] = raw;
  return reinterpret_cast<void*>(start);
}

void alignedArrayFree(void* p) {
  if (p) std::free(static_cast<void**>(p)[-1]);
}

// The flat face array: 16-byte aligned, block address in the 8 bytes below.
void* flatArrayAlloc(size_t count) {
  char* raw = static_cast<char*>(std::malloc(8 * count + 32));
  if (!raw) return nullptr;
  uintptr_t start = (uintptr_t(raw) + 8 + 15) & ~uintptr_t(15);
  reinterpret_cast<void**>(start)[-1] = raw;
  return reinterpret_cast<void*>(start);
}

// float to int with truncation, saturating instead of overflowing.
int truncateToInt(float f) {
  if (!(f < 2147483520.0f)) return f > 0 ? INT_MAX : 0;  // too large, or NaN
  if (f < -2147483520.0f) return INT_MIN;
  return int(f);
}

inline void growBox(StaticBox& b, float x0, float y0, float z0, float x1, float y1, float z1) {
  if (x0 < b.pmin.x) b.pmin.x = x0;
  if (y0 < b.pmin.y) b.pmin.y = y0;
  if (z0 < b.pmin.z) b.pmin.z = z0;
  if (x1 > b.pmax.x) b.pmax.x = x1;
  if (y1 > b.pmax.y) b.pmax.y = y1;
  if (z1 > b.pmax.z) b.pmax.z = z1;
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
  leafFaces.freeAll();
  {
    CriticalSectionGuard guard(statsLock);
    maxDepth = numLeaves = levelSum = 0;
    numTreeFaces = 0;
  }
  sceneBox.init();
  root = nullptr;
  if (flatFaces) std::free(reinterpret_cast<void**>(flatFaces)[-1]);
  flatFaces = nullptr;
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
uint64_t SDTB::getMemUsage() {
  uint64_t bytes = uint64_t(leafFaces.bytesHeld());
  {
    CriticalSectionGuard guard(leafLock);
    for (int i = 0; i < numThreadData; i++) bytes += threadData[i].bytesHeld();
  }
  bytes += uint64_t(this->triangles.bytesHeld());
  if (flatFaces) bytes += 8 * uint64_t(numTreeFaces);
  bytes += uint64_t(nodes.bytesHeld());
  return bytes;
}

SDTB_TEMPLATE
bool SDTB::reserveBuildStorage(int t, int n) {
  ThreadData& td = threadData[t];
  if (!td.levelFirst) td.resetLevelList();
  td.levelCurrent = td.levelFirst;
  bool ok = true;
  if (n > 0) {
    int64_t levelSize = 2 * int64_t(n) + 15, ownSize = int64_t(n) + 15;
    ok = levelSize <= INT_MAX && td.levelFirst->list.resize(int(levelSize)) && td.ownStore.resize(int(ownSize));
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
  list.count = 0;
  if (n == 0 || (list.faces && list.capacity >= n + 15)) return true;
  // Without other workers to wait for, a failed growth fails at once.
  return int64_t(n) + 15 <= INT_MAX && list.resize(n + 15);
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
  // In place when the node's list is the own store: every face read gives at
  // most one left entry, so the write position never passes the read one.
  for (int i = faces.first, end = faces.first + count; i < end; i++) {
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
bool SDTB::findSplit(const StaticBox& cell, const StaticBox& facesBox, int level, const ListRef& faces, int count,
                     SplitChoice& choice) const {
  // The surface-area searches will be chosen here by optLevel.
  choice.axis = 255;
  findSplitClassic(cell, facesBox, level, faces, count, choice);
  return choice.axis != 255;
}

SDTB_TEMPLATE
void SDTB::makeLeaf(SDTreeNode* node, const ListRef& faces, int count, int level) {
  int64_t index;
  Triangle** slots;
  {
    CriticalSectionGuard guard(leafLock);
    index = leafFaces.countUnlocked();
    slots = leafFaces.newElements(count);
  }
  std::memcpy(slots, faces.list->faces + faces.first, sizeof(Triangle*) * size_t(count));
  node->count = uint32_t(count);
  node->word = (uint64_t(index) << 2) | 3;
  CriticalSectionGuard guard(statsLock);
  numLeaves++;
  levelSum += level;
}

SDTB_TEMPLATE
void SDTB::buildNode(SDTreeNode* node, const StaticBox& cell, const StaticBox& facesBox, const ListRef& faces,
                     int count, int level, int t, ProgressCallback* progress, int depth) {
  {
    CriticalSectionGuard guard(statsLock);
    if (depth > maxDepth) maxDepth = depth;
  }
  const bool invalidCell = cell.pmin.x > cell.pmax.x || cell.pmin.y > cell.pmax.y || cell.pmin.z > cell.pmax.z;
  if (count < 1 || aborted.load(std::memory_order_relaxed) || (progress && progress->getAbort()) || invalidCell) {
    node->makeEmptyLeaf();
    return;
  }

  // Leaf test of the classic rule.
  const double dx = double(cell.pmax.x) - cell.pmin.x, dy = double(cell.pmax.y) - cell.pmin.y,
               dz = double(cell.pmax.z) - cell.pmin.z;
  const float s = std::max(minLeafSize, 1e-6f);
  const int limit = maxLevels > 2 * level
                        ? truncateToInt(float(level) * faceLevelCoef + 1.0f)
                        : truncateToInt(float(level) * faceLevelCoef * float(level - maxLevels / 2 + 1) + 1.0f);
  if (facesBox.isEmpty() || count <= limit || level > maxLevels || dx * dx + dy * dy + dz * dz < double(s) * s ||
      depth >= maxTreeDepth) {
    makeLeaf(node, faces, count, level);
    return;
  }

  SplitChoice choice;
  if (!findSplit(cell, facesBox, level, faces, count, choice)) {
    makeLeaf(node, faces, count, level);
    return;
  }
  // A split whose children together would hold too many of the node's faces
  // is not worth it: up to 7/3 of them at level 0, falling to 1 at maxLevels.
  const float levels = float(maxLevels > 0 ? maxLevels : 1);
  if (float(choice.leftEstimate + choice.rightEstimate) >=
      float(count) * ((-4.0f * float(level) / levels + 7.0f) / 3.0f)) {
    makeLeaf(node, faces, count, level);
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

  // The right subtree stays on this thread; handing it to a worker is the
  // threaded build's business.
  const int target = t;
  if (choice.rightEstimate > 128 && progress) progress->setProgressTotal(progress->getProgressTotal());
  if (!ensureLevelRoom(target, count) || (progress && progress->getAbort())) {
    aborted.store(true, std::memory_order_relaxed);
    node->makeEmptyLeaf();
    return;
  }
  auto* rightNode = threadData[target].levelCurrent;
  const int rightFirst = rightNode->list.count;
  StaticBox leftBox, rightBox;
  int leftCount, rightCount;
  partitionFaces(faces, t, target, a, count, position, leftBox, rightBox, leftCount, rightCount);
  threadData[t].extraFaces.fetch_add(leftCount + rightCount - count, std::memory_order_relaxed);

  buildNode(children, leftCell, leftBox, ListRef{0, &threadData[t].ownStore}, leftCount, choice.childLevel, t,
            progress, depth + 1);
  buildNode(children + 1, rightCell, rightBox, ListRef{rightFirst, &rightNode->list}, rightCount, choice.childLevel,
            t, progress, depth + 1);
  rightNode->list.count = std::max(0, rightNode->list.count - rightCount);
  popLevel(t);
}

SDTB_TEMPLATE
bool SDTB::flattenLeafFaces() {
  CriticalSectionGuard guard(leafLock);
  numTreeFaces = leafFaces.count();
  if (flatFaces) std::free(reinterpret_cast<void**>(flatFaces)[-1]);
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
void SDTB::build(ProgressCallback* progress, ThreadManager* manager, int threadCount, int freeWorkers) {
  clearTree();
  aborted.store(false);
  threadManager = manager;
  if (threadCount <= 0) threadCount = numProcessors;
  if (threadCount != numThreadData) {
    delete[] threadData;
    threadData = nullptr;
    numThreadData = 0;
    threadData = new ThreadData[size_t(threadCount)];
    numThreadData = threadCount;
  }
  const int total = this->triangles.count();
  if (total <= 0) return;
  for (int i = 0; i < numThreadData; i++) threadData[i].resetLevelList();
  if (progress) {
    progress->setProgressValue(0);
    progress->setProgressTotal(total);
  }
  if (progress) progress->message(ProgressCallback::levelProgress, "Initializing face build data.\n");
  if (!reserveBuildStorage(0, total)) {
    if (progress)
      progress->message(ProgressCallback::levelProgress, "Cannot allocate enough memory for first build thread!\n");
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

  // The threaded build (workers taking right subtrees) plugs in here; until
  // then every build runs on the calling thread, with the root at level 0.
  root = nodes.newElement();
  buildNode(root, sceneBox, sceneBox, ListRef{0, &own}, accepted, 0, 0, progress, 0);
  threadData[0].releaseStorage();
  threadData[0].clearLevelList();

  const bool wasAborted = aborted.load();
  const bool flattened = !wasAborted && flattenLeafFaces();
  if (flattened && !aborted.load()) {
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
      progress->message(ProgressCallback::levelStatistics, "Number of tree nodes: %i", nodes.count());
      progress->message(ProgressCallback::levelStatistics, "Number of tree faces: %i", int(numTreeFaces));
      progress->message(ProgressCallback::levelStatistics, "Number of tree leafs: %i", leaves);
      progress->message(ProgressCallback::levelStatistics, "Average faces/leaf: %g",
                        leaves ? double(float(numTreeFaces) / float(leaves)) : 0.0);
      progress->message(ProgressCallback::levelStatistics, "Memory usage: %.2f MB",
                        double(getMemUsage()) * (1.0 / 1048576.0));
      progress->endBlock();
    }
    (void)freeWorkers;  // no workers without the threaded build
  } else {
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
  const SDTreeNode* node = root;
  int sp = 0;
  bool found = false;
  for (;;) {
    ray.hit.visitedNodes++;
    if (!node->isLeaf()) {
      const int a = node->tag();
      const double t = (double(node->split) - ray.origin[a]) * ray.invDirection[a];
      const SDTreeNode* children = node->children();
      const SDTreeNode* nearChild = children + ray.dirSign[a];
      const SDTreeNode* farChild = children + (1 - ray.dirSign[a]);
      if ((t - tfar) * (t - tnear) <= 0) {
        stack[sp++] = Entry{farChild, t, tfar};
        tfar = t;
        ray.testEnd = tfar;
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
    if (node->count) {
      // Widened so that a face lying in a split plane is found from both sides;
      // never beyond the ray's own range.
      ray.testStart = std::max(ray.minDistance, tnear * 0.99999 - 1e-5);
      ray.testEnd = std::min(std::min(ray.hit.distance, ray.maxDistance), tfar * 1.00001 + 1e-5);
      Triangle* const* faces = flatFaces + node->firstFace();
      // The records lie apart in memory: ask for all of them before the first test.
      for (uint32_t i = 0, n = node->count; i < n; i++) {
        __builtin_prefetch(&faces[i]->id);
        __builtin_prefetch(&faces[i]->p[8]);
      }
      for (uint32_t i = 0, n = node->count; i < n; i++)
        if (FacesIntersector<Triangle>::testFace(faces[i], ray, culling)) found = true;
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
  return found && ray.hit.distance <= ray.maxDistance ? 1 : 0;
}

template struct FaceBoxList<SimpleStaticTriangle>;
template class SDTreeBunch<SimpleStaticTriangle, DefaultStorage, 20000, 20000>;

}  // namespace TeskRaycast
