// The static triangle tree of the default ray server: a kd-tree (binary space
// partition with axis-aligned planes) over all non-moving triangles of a
// frame. A triangle crossing a plane is referenced from both sides and cut
// down to its part on each side for the rest of the build; leaves list whole
// triangles by index into one flat array.
//
// Use: add triangles to the storage (newTriangle, locked: any thread), set the
// parameters, build() once, then intersect() from any number of threads.
// build(), freeMem() and destruction run alone. The triangles stay in the
// storage until freeMem(), so building again builds over the same ones.
//
// optLevel 0 builds with the classic rule (empty-space cuts and sampled
// midpoints), any other value with the surface-area rule (an exact sweep over
// sorted split events below 64 faces, 48 bins above). With the multithreaded
// flag, a thread manager and more than one thread, subtrees are built as jobs
// on the manager's threads: a node hands its right child to an idle worker
// while it goes on with the left one, and build() waits for the last job.
// Each build thread has its own scratch record (SDBuildThreadData), which
// also counts its share of the statistics; the tree's shared parts (node
// storage, leaf face list) take their locks. Once built, the tree is packed
// for the walk: nodes into one array in depth-first order, and the leaves'
// faces into blocks of four (LeafFaceBlock) that the exact face test reads
// several at a time.
//
// Instantiated (in SDTreeBunch.cpp) as
// SDTreeBunch<SimpleStaticTriangle, DefaultStorage, 20000, 20000>.
#pragma once
#include "framework/base/Box.h"
#include "framework/base/CriticalSection.h"
#include "framework/SequenceBlockList.h"
#include "geometry/treekit/GeomTreeBase.h"
#include "geometry/treekit/TreeBuildPool.h"
#include "platform/core/TeskEvent.h"
#include "platform/core/ThreadManager.h"
#include "raycast/rayserver/LeafFaceBlock.h"
#include "raycast/rayserver/SimpleStaticTriangle.h"

#include <atomic>
#include <cstdint>

namespace TUtils {
class ProgressCallback;
}  // namespace TUtils

namespace TeskRaycast {

// The triangle storage: a locked block list of constructed records.
template <class Triangle, int blockSize>
class DefaultStorage {
public:
  // The next free record; safe from several threads.
  Triangle* newTriangle() { return triangles.newElement(); }
  // Number of stored triangles, read under the list's lock.
  int triangleCount() { return triangles.count(); }

protected:
  SequenceBlockList<Triangle> triangles{blockSize};
};

// The ray-triangle test of the trees: edges in single precision, everything
// else in double precision, no division before the distance test passed.
template <class Triangle>
struct FacesIntersector {
  // Tests tri against [ray.testStart, ray.testEnd] under the given culling
  // mode (0 both sides, 1 front only, 2 or 3 back only). On a hit strictly
  // inside the interval the interval's end and ray.hit become the hit; 1.
  static inline int testFace(const Triangle* tri, RayRecord& ray, int culling) {
    if (int64_t(tri->id) == ray.skipTag) return 0;
    const float* p = tri->p;
    const float e[6] = {p[3] - p[0], p[4] - p[1], p[5] - p[2], p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    return testEdges(p, e, tri->id, &tri, ray, culling);
  }
  // The same test on a triangle given as p0 and its edges e1 = p1 - p0,
  // e2 = p2 - p0 (already formed in single precision); *tri, the record, is
  // read only on a hit.
  static inline int testEdges(const float* p, const float* e, int id, const Triangle* const* tri, RayRecord& ray,
                              int culling) {
    const float e1x = e[0], e1y = e[1], e1z = e[2];
    const float e2x = e[3], e2y = e[4], e2z = e[5];
    const double nx = double(e1y) * e2z - double(e1z) * e2y;
    const double ny = double(e1z) * e2x - double(e1x) * e2z;
    const double nz = double(e1x) * e2y - double(e1y) * e2x;
    const double dx = ray.direction[0], dy = ray.direction[1], dz = ray.direction[2];
    const double det = nx * dx + ny * dy + nz * dz;
    if (culling == 1) {
      if (!(det < 0)) return 0;
    } else if (culling >= 2) {
      if (!(det > 0)) return 0;
    }
    const double sx = double(p[0]) - ray.origin[0], sy = double(p[1]) - ray.origin[1], sz = double(p[2]) - ray.origin[2];
    const double num = nx * sx + ny * sy + nz * sz;
    if (!((num - ray.testStart * det) * (num - ray.testEnd * det) < 0)) return 0;
    const double qx = sy * dz - sz * dy, qy = sz * dx - sx * dz, qz = sx * dy - sy * dx;
    const double un = e2x * qx + e2y * qy + e2z * qz, vn = -(e1x * qx + e1y * qy + e1z * qz);
    // Faces clearly outside (u or v below 0, or u + v above 1, by far more
    // than a rounding) are rejected without dividing; the rest take the
    // divided tests, which alone decide.
    const double ad = det < 0 ? -det : det, su = det < 0 ? -un : un, sv = det < 0 ? -vn : vn;
    if (su < -1e-290 * ad || sv < -1e-290 * ad || su + sv > ad * (1 + 1e-12)) return 0;
    const double u = un / det;
    if (!(u >= u * u)) return 0;
    const double v = vn / det;
    if (!((v - 1 + u) * v <= 0)) return 0;
    const double t = num / det;
    ray.testEnd = t;
    ray.hit.distance = t;
    ray.hit.primitive = const_cast<Triangle*>(*tri);
    ray.hit.coords[0] = float(1 - u - v);
    ray.hit.coords[1] = float(u);
    ray.hit.coords[2] = float(v);
    ray.hit.surfaceTag = int64_t(id);
    return 1;
  }
  // The front-face mode's test (the third argument is not read).
  static int intersectFrontFace(const Triangle* tri, RayRecord& ray, int) { return testFace(tri, ray, 1); }
};

// A tree node of 16 bytes. Inner node: the split position, and the address
// of its child pair (left child first, the side below the plane) ORed with
// the axis 0, 1, 2. Leaf: the face count, its first index in the flat face
// array, and the address of its first block of face copies ORed with 3 (3
// alone until the tree is packed, and in an empty leaf).
struct alignas(16) SDTreeNode {
  union {
    float split;
    uint32_t count;
  };
  uint32_t first;
  uint64_t word;
  SDTreeNode() : count(0), first(0), word(3) {}
  int tag() const { return int(word & 3); }
  bool isLeaf() const { return (word & 3) == 3; }
  SDTreeNode* children() const { return reinterpret_cast<SDTreeNode*>(uintptr_t(word & ~uint64_t(3))); }
  uint64_t firstFace() const { return first; }
  const LeafFaceBlock* blocks() const { return reinterpret_cast<const LeafFaceBlock*>(uintptr_t(word & ~uint64_t(3))); }
  void makeEmptyLeaf() {
    count = 0;
    word = 3;
  }
};

// A face list in structure-of-arrays form: per entry the box of the face's
// part inside the node (min x, y, z, max x, y, z) and the face. Each array is
// 64-byte aligned inside its own heap block and read 16 entries at a time,
// so capacity is always at least the entries in use plus 15.
template <class Triangle>
struct FaceBoxList {
  float* bounds[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  Triangle** faces = nullptr;
  int count = 0;
  int capacity = 0;

  FaceBoxList() = default;
  FaceBoxList(const FaceBoxList&) = delete;
  FaceBoxList& operator=(const FaceBoxList&) = delete;
  ~FaceBoxList() { release(); }

  // Room for n entries (capacity exactly n when it grows); contents are not
  // kept. False when an array could not be had: then everything is released.
  bool resize(int n);
  void release();
  void setBox(int i, const StaticBox& b) {
    for (int k = 0; k < 3; k++) {
      bounds[k][i] = b.pmin[k];
      bounds[3 + k][i] = b.pmax[k];
    }
  }
  StaticBox box(int i) const {
    return StaticBox(Vector(bounds[0][i], bounds[1][i], bounds[2][i]), Vector(bounds[3][i], bounds[4][i], bounds[5][i]));
  }
  void copyEntry(int to, const FaceBoxList& from, int i) {
    for (int k = 0; k < 6; k++) bounds[k][to] = from.bounds[k][i];
    faces[to] = from.faces[i];
  }
  uint64_t bytesHeld() const { return 32 * uint64_t(capacity > 0 ? capacity : 0); }
};

// Where a node's faces are during the build: entries first .. first + n - 1.
template <class Triangle>
struct FaceListRef {
  int first = 0;
  FaceBoxList<Triangle>* list = nullptr;
};

// A boundary of a face's box along one axis. kind: the axis in bits 0-1, plus
// 0 for an end (the box's maximum), 4 for a planar event (the face is flat
// along the axis; its minimum), 8 for a start (its minimum). face: the index
// in the node's face list. Lists are in event order: ascending position, and
// at one position ends, then planar events, then starts.
struct SplitEvent {
  float position;
  uint8_t kind;
  uint8_t face;
};

// One node's event list. A node below 64 faces has at most 6 x 63 events.
struct EventBlock {
  static constexpr int capacity = 1024;
  SplitEvent events[capacity];
  uint64_t count;
  EventBlock* next;  // while in a free list
  EventBlock() : count(0), next(nullptr) {}
};

// One build thread's scratch storage: the own store receives the left child
// of every node the thread partitions; right children's lists stack up in
// the level list, whose current node works as a stack.
template <class Triangle>
struct SDBuildThreadData {
  struct LevelNode {
    FaceBoxList<Triangle> list;
    LevelNode* prev = nullptr;
    LevelNode* next = nullptr;
  };

  // Event blocks of the surface-area rule's small nodes, taken and given
  // back by the owning thread only; reset() makes every block new again.
  SequenceBlockList<EventBlock> eventPool{64};
  EventBlock* freeEvents = nullptr;
  int eventsTaken = 0;
  FaceBoxList<Triangle> ownStore;
  LevelNode* levelFirst = nullptr;
  LevelNode* levelCurrent = nullptr;
  std::atomic<int> extraFaces{0};  // face references the cuts added
  // This thread's share of the tree statistics, summed up after the build.
  int deepest = 0, leaves = 0, levelTotal = 0;
  int64_t blocks = 0;  // face blocks its leaves will take

  EventBlock* takeEventBlock() {
    EventBlock* b = freeEvents;
    if (b) {
      freeEvents = b->next;
      b->next = nullptr;
    } else {
      b = eventPool.newElementUnlocked();
    }
    b->count = 0;
    eventsTaken++;
    return b;
  }
  void giveEventBlock(EventBlock* b) {
    if (!b) return;
    b->next = freeEvents;
    freeEvents = b;
    eventsTaken--;
  }
  void resetEventBlocks() {
    eventPool.rewind();
    freeEvents = nullptr;
    eventsTaken = 0;
  }

  SDBuildThreadData() = default;
  SDBuildThreadData(const SDBuildThreadData&) = delete;
  SDBuildThreadData& operator=(const SDBuildThreadData&) = delete;
  ~SDBuildThreadData() {
    releaseStorage();
    clearLevelList();
  }

  // Frees the event blocks and the arrays of the own store and of every
  // level-list node; the level-list nodes themselves stay.
  void releaseStorage() {
    eventPool.freeAll();
    freeEvents = nullptr;
    eventsTaken = 0;
    ownStore.release();
    for (LevelNode* n = levelFirst; n; n = n->next) n->list.release();
  }
  void clearLevelList() {
    while (levelFirst) {
      LevelNode* n = levelFirst->next;
      delete levelFirst;
      levelFirst = n;
    }
    levelCurrent = nullptr;
  }
  // The level list becomes one empty node, the current one.
  void resetLevelList() {
    clearLevelList();
    levelFirst = levelCurrent = new LevelNode;
  }
  uint64_t bytesHeld() const {
    uint64_t b = uint64_t(eventPool.bytesHeld()) + ownStore.bytesHeld() + sizeof(*this);
    for (LevelNode* n = levelFirst; n; n = n->next) b += sizeof(LevelNode) + n->list.bytesHeld();
    return b;
  }
};

// Result of a split search: axis 255 means no split.
struct SplitChoice {
  uint8_t axis = 255;
  float position = 0;
  int childLevel = 0;
  int leftEstimate = 0, rightEstimate = 0;
  float cost = 0;
};

// Result of the event sweep: axis -1 means no split; planarRight sends the
// faces lying in the plane to the right child.
struct SweepResult {
  float position = 0;
  float cost = 0;
  int axis = -1;
  uint8_t planarRight = 0;
};

// Result of the binned search: a cost of FLT_MAX or more (or infinity) means
// no usable plane.
struct BinnedResult {
  float position = 0;
  float cost = 0;
};

template <class Triangle, template <class, int> class Storage, int storageBlockSize, int nodeBlockSize>
class SDTreeBunch;

// A build job: one subtree, run once on a thread of the core's thread
// manager with the build record of its own index. The tree keeps one per
// build thread, a job of the tree's build pool.
template <class Triangle, template <class, int> class Storage, int storageBlockSize, int nodeBlockSize>
struct SDBuildDataBunch : TreeBuildJob {
  typedef SDTreeBunch<Triangle, Storage, storageBlockSize, nodeBlockSize> Tree;
  Tree* tree = nullptr;
  FaceListRef<Triangle> faces;
  StaticBox cell, facesBox;
  SDTreeNode* node = nullptr;
  int level = 0, depth = 0;
  int threadIndex = 0;
  int faceCount = 0;
  uint8_t axisHint = 0;
  ProgressCallback* progress = nullptr;
  EventBlock* eventBlock = nullptr;

  void init(Tree* t, int index, ProgressCallback* p) {
    tree = t;
    threadIndex = index;
    progress = p;
    faceCount = 0;
    node = nullptr;
    busy = 0;
    eventBlock = nullptr;
    axisHint = 0;
  }
  void run() override;
};

template <class Triangle, template <class, int> class Storage, int storageBlockSize, int nodeBlockSize>
class SDTreeBunch : public GeomTreeBase, public FacesIntersector<Triangle>, public Storage<Triangle, storageBlockSize> {
public:
  typedef FaceBoxList<Triangle> FaceList;
  typedef FaceListRef<Triangle> ListRef;
  typedef SDBuildThreadData<Triangle> ThreadData;
  typedef SDBuildDataBunch<Triangle, Storage, storageBlockSize, nodeBlockSize> Worker;

  SDTreeBunch();
  ~SDTreeBunch() override;
  SDTreeBunch(const SDTreeBunch&) = delete;
  SDTreeBunch& operator=(const SDTreeBunch&) = delete;

  // Empties everything: triangles, tree, per-thread build storage.
  void freeMem() override;
  int64_t getMemUsage() override;
  void build(ProgressCallback* progress, ThreadManager* threadManager, int threadCount, int freeWorkers) override;

  // Nearest hit of one ray within [minDistance, maxDistance] and nearer than
  // its held hit: 1 with the hit in the record, else 0. Read-only on the tree.
  int intersect(RayRecord& ray, int unused = 0) const;

  // Parameters, read by build().
  int maxLevels = 60;  // never above 100
  float faceLevelCoef = 2.0f;
  float minLeafSize = 0.0f;
  int multithreaded = 1;
  int optLevel = 0;

  // Nodes at this depth are leaves whatever they hold. Empty-space cuts keep
  // the level, so without it the depth, and with it the build's recursion,
  // would grow with the number of parallel planes the faces lie in.
  static constexpr int maxTreeDepth = 4096;

  // Cost constants.
  const float intersectionCost = 0.29f;
  const float traversalCost = 1.0f;
  const double emptySideFactor = 0.89;

  // Test seam: when set, the build asks it before every allocation of face
  // storage (kind 0: a thread's reservation, 1: a level-list growth) and
  // takes a false answer as an exhausted heap.
  bool (*storageAllocationFilter)(int kind, int threadIndex) = nullptr;

  // Statistics and layout of the last build, for the owner and for tests.
  const SDTreeNode* getRoot() const { return root; }
  const StaticBox& getSceneBox() const { return sceneBox; }
  int getMaxDepth() const { return maxDepth; }
  int getLeafCount() const { return numLeaves; }
  int64_t getTreeFaceCount() const { return numTreeFaces; }
  int getNodeCount() { return packedNodes ? numPackedNodes : nodes.count(); }
  Triangle* const* getFlatFaces() const { return flatFaces; }

  // The split search of the classic rule; writes the choice, returns its cost.
  float findSplitClassic(const StaticBox& cell, const StaticBox& facesBox, int level, const ListRef& faces, int count,
                         SplitChoice& choice) const;
  // The event sweep of the surface-area rule over a node's sorted events.
  SweepResult sweepEvents(const StaticBox& cell, const EventBlock& events, int count) const;
  // The binned search of the surface-area rule on one axis.
  BinnedResult findSplitBinned(const StaticBox& cell, const StaticBox& facesBox, int axis, const ListRef& faces,
                               int count) const;
  // Appends the events of entries first .. first + n - 1 of the list, with
  // face indices from indexBase, to the block (not sorted).
  static void makeEvents(const StaticBox& cell, const FaceList& list, int first, int n, int indexBase,
                         EventBlock& block);
  static void sortEvents(SplitEvent* events, int n);
  // The partition of the surface-area rule's small nodes: as partitionFaces,
  // with faces classified by their events, the planar side chosen by the
  // caller, and each child given a sorted event list from this thread's pool.
  void partitionFacesWithEvents(const StaticBox& cell, const ListRef& faces, int threadIndex, int targetThread,
                                const EventBlock& events, EventBlock*& leftEvents, EventBlock*& rightEvents, int axis,
                                int count, float position, StaticBox& leftBox, StaticBox& rightBox, int planarRight,
                                int& leftCount, int& rightCount);
  // Distributes a node's faces at the plane: left child to the calling
  // thread's own store from entry 0, right child appended to the target
  // thread's current level-list node.
  void partitionFaces(const ListRef& faces, int threadIndex, int targetThread, int axis, int count, float position,
                      StaticBox& leftBox, StaticBox& rightBox, int& leftCount, int& rightCount);
  // The boxes of the parts of tri below and above the plane.
  static void clipFaceToPlane(const Triangle* tri, int axis, float position, StaticBox& leftBox, StaticBox& rightBox);
  // Prepares thread t's build record for a subtree of at most n faces.
  bool reserveBuildStorage(int threadIndex, int n);
  ThreadData* getThreadData(int t) { return threadData + t; }

  int getThreadCount() const { return numThreadData; }
  // Jobs pending in the running build.
  int pendingJobs() const { return pool.pending(); }

private:
  friend struct SDTreeBunchTestAccess;
  friend struct SDBuildDataBunch<Triangle, Storage, storageBlockSize, nodeBlockSize>;
  void clearTree();
  // The steps of build(): gatherFaces, then runJobs (threaded) or buildNode
  // on the root, sumThreadStatistics, the pack, reportStatistics.
  int gatherFaces(FaceList& own, ProgressCallback* progress);
  void runJobs(FaceList& own, int accepted, int total, ThreadManager* manager, ProgressCallback* progress);
  void sumThreadStatistics();
  void reportStatistics(ProgressCallback* progress, int total);
  bool flattenLeafFaces();
  bool packTree();
  // One node of the build, in its steps: endsAsLeaf, chooseSplit, the
  // partition (partitionFaces or partitionFacesWithEvents), then the left
  // child here and the right one here or on the worker claimHandOff found.
  void buildNode(SDTreeNode* node, const StaticBox& cell, const StaticBox& facesBox, const ListRef& faces, int count,
                 int level, int threadIndex, ProgressCallback* progress, EventBlock* events, int depth, int axisHint);
  bool endsAsLeaf(const StaticBox& cell, const StaticBox& facesBox, int count, int level, int depth) const;
  bool chooseSplit(const StaticBox& cell, const StaticBox& facesBox, const ListRef& faces, int count, int level,
                   int threadIndex, EventBlock*& events, int axisHint, SplitChoice& choice, uint8_t& planarRight,
                   int& rightExpected);
  Worker* claimHandOff(int rightExpected, int count, SDTreeNode* node, const StaticBox& cell, int level, int depth,
                       int axisHint);
  void makeLeaf(SDTreeNode* node, const ListRef& faces, int count, int level, int threadIndex);
  bool ensureLevelRoom(int threadIndex, int n);
  bool growLevel(int threadIndex, int n);
  void popLevel(int threadIndex);
  void releaseThreadData();
  void runJob(Worker& job);
  uint64_t releaseIdleWorkers();
  bool allocationAllowed(int kind, int t) const { return !storageAllocationFilter || storageAllocationFilter(kind, t); }

  SequenceBlockList<Triangle*> leafFaces{storageBlockSize};
  Triangle** flatFaces = nullptr;
  int64_t numTreeFaces = 0;
  CriticalSection leafLock;
  int maxDepth = 0;
  int numLeaves = 0;
  int levelSum = 0;
  CriticalSection statsLock;
  SequenceBlockList<SDTreeNode> nodes{nodeBlockSize};
  // What the walk reads, made by packTree() once the build is done: the tree
  // copied into one array in depth-first order (each child pair on a 32-byte
  // boundary, right after its parent's pair when that is a left child), and
  // the walk's copies of the leaf faces, each leaf's in a run of whole blocks
  // that its node points to, in the same order. The node list is then freed.
  SDTreeNode* packedNodes = nullptr;
  int numPackedNodes = 0;
  LeafFaceBlock* packedBlocks = nullptr;
  int64_t numLeafBlocks = 0;  // summed from the build threads' counts
  SDTreeNode* root = nullptr;
  StaticBox sceneBox;
  Worker* workers = nullptr;
  int numWorkers = 0;
  TreeBuildPool pool;  // the build workers' claims, jobs and wait
  std::atomic<bool> aborted{false};
  bool threaded = false;  // this build runs jobs on the thread manager
  int numThreadData = 0;
  ThreadData* threadData = nullptr;
  std::atomic<int> memoryWaiters{0};
  std::atomic<int> jobsRunning{0};  // jobs inside run(), as opposed to queued
  Event memoryReleased{false};
};

}  // namespace TeskRaycast
