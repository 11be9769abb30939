// The fog gizmos' triangle tree: a kd-tree of axis-aligned splits over
// world-space triangles, with the two queries a gizmo asks of it, the
// nearest triangle a ray crosses within an interval (intersect) and the
// surface point nearest to a point within a radius (traverseNode).
//
// Ownership: the tree copies the triangles it accepts (addTriangle) and owns
// its nodes, leaf runs and one traversal stack per render thread.
// Threads: addTriangle and build run on one thread; afterwards the tree is
// only read, and any number of queries run at once, each ray query on the
// stack of its own thread index (below the stack count given to build), each
// nearest-surface search on its own NearestQuery. The queries lock and
// allocate nothing. Not a ray-server primitive: only its owner queries it.
//
// The build: midpoint splits and empty-space cuts chosen by a surface-area
// cost, a leaf threshold that grows with the level (the number of midpoint
// splits above a node), triangles that straddle a split listed on both sides
// with their boxes clipped to each side. Build in GizmoTreeBuild.cpp, the ray
// query in GizmoTreeRay.cpp, the nearest-surface search in GizmoTreeNearest.cpp.
#pragma once
#include "framework/SequenceBlockList.h"
#include "framework/base/Box.h"
#include "framework/base/CriticalSection.h"
#include "geometry/treekit/GeomTreeBase.h"
#include "raycast/rayserver/SimpleStaticTriangle.h"

#include <cstdint>

namespace TeskEnvFog {

using namespace TUtils;
using TeskRaycast::SimpleStaticTriangle;

// One node: an interior node's split position or a leaf's triangle count,
// and a link whose two low bits tag it: 0-2 the split axis (the link
// addressing the left of two adjacent children), 3 a leaf (the link
// addressing its run of triangle pointers). Made as an empty leaf.
struct SDTreeNode {
  static constexpr uintptr_t leafTag = 3;
  static constexpr uintptr_t tagMask = 3;

  union {
    float split;
    int count;
  };
  uintptr_t link;

  SDTreeNode() : count(0), link(leafTag) {}
  bool isLeaf() const { return (link & tagMask) == leafTag; }
  int axis() const { return int(link & tagMask); }
  const SDTreeNode* children() const { return reinterpret_cast<const SDTreeNode*>(link & ~tagMask); }
  template <class Triangle>
  const Triangle* const* run() const {
    return reinterpret_cast<const Triangle* const*>(link & ~tagMask);
  }
};

// The build's record of one triangle: the part of its bounds that belongs to
// the node being built.
template <class Triangle>
struct FaceBuildData {
  const Triangle* triangle = nullptr;
  StaticBox box;
};

// A render thread's stack of pending ray-query entries: a 128-byte aligned
// buffer with room for 2 * depth + 8 entries, depth being the tree's depth
// when the buffer was made.
struct TraversalStack {
  void* buffer = nullptr;
  int depth = 0;
};

// One ray query, filled by the caller; intersect narrows near and far and
// writes best and the hit.
template <class Triangle>
struct GizmoRay {
  double origin[3];
  float direction[3];         // unit length
  double invDirection[3];     // 1 / direction, clamped to [-1e18, 1e18]
  int negative[3];            // 1 where the direction's sign bit is set
  double nearDistance, farDistance;  // the interval searched
  double floor;               // leaves never test below it
  double limit;               // a hit beyond it is not reported
  double best;                // the nearest hit so far (start it high)
  const Triangle* hitTriangle = nullptr;
  int hitId = 0;
  int skipId = 0;             // never hit (0 skips nothing: identifiers start at 1)
  int threadIndex = 0;

  // Origin, direction and what follows from it; the interval and the rest stay.
  void setRay(const double o[3], const Vector& d);
};

// The state of one nearest-surface search, kept by the caller.
template <class Triangle>
struct NearestQuery {
  static constexpr int defaultToleranceExponent = -9;

  Vector point;                  // P
  float pruningRadiusSqr = 0;    // nodes farther than this (squared) are not visited
  float bestSqr = 0;             // the best surface point's squared distance
  float tolerance = 0;           // belongs to bestSqr: candidates within bestSqr + tolerance tie
  int toleranceExponent = defaultToleranceExponent;
  Vector nearestPoint;
  const Triangle* nearestTriangle = nullptr;
  int found = -1;                // 1 once a surface point was accepted
  StaticBox nodeBox;             // the box of the node being visited

  // A search from p within radius r (squared: radiusSqr) of a tree whose
  // root box is rootBox, candidates tying within 2^exponent of the best.
  void start(const Vector& p, float radiusSqr, const StaticBox& rootBox, int exponent = defaultToleranceExponent);
};

// The tolerance of a squared distance d: 2^(e(d) + exponent) with
// d = m 2^e(d), 0.5 <= m < 1 (e(0) = 0).
float nearestTolerance(float d, int exponent);

template <class Triangle, int trianglesPerBlock, int nodesPerBlock>
class SDTree : public GeomTreeBase {
public:
  using Ray = GizmoRay<Triangle>;
  using Query = NearestQuery<Triangle>;
  using Face = FaceBuildData<Triangle>;

  static constexpr float defaultFaceLevelCoef = 2.0f;
  static constexpr float defaultMinLeafSize = 0.0f;
  static constexpr int defaultMaxLevels = 60;
  static constexpr float smallestLeafSize = 1e-6f;   // minLeafSize never counts below it
  static constexpr float thinFacesExtent = 1e-6f;    // no split across an axis thinner than this
  static constexpr int stackEntryBytes = 32;

  SDTree();
  ~SDTree() override;
  SDTree(const SDTree&) = delete;
  SDTree& operator=(const SDTree&) = delete;

  // Stores a copy of t unless its normal is degenerate or not finite; the
  // stored triangle, or null.
  const Triangle* addTriangle(const Triangle& t);
  // Builds over all stored triangles with threadCount traversal stacks
  // (progress, thread manager and the flag are not used: the calling thread
  // builds, silently).
  void build(ProgressCallback* progress, ThreadManager* threadManager, int threadCount, int freeBuildData) override;
  void freeMem() override;
  // Empties the triangle, node and leaf lists for a new gathering (each
  // under its own lock), keeping their blocks; the root stays until the
  // next build replaces it.
  void rewind();
  int64_t getMemUsage() override;

  // The ray query: 1 when a triangle was hit in this call and best is not
  // beyond the limit.
  int intersect(Ray& ray) const;
  // The nearest-surface search from `node` (the root, with q.start done):
  // q's found value; q then holds the nearest triangle and point.
  int traverseNode(const SDTreeNode* node, Query& q) const;
  // Offers T to the search: 1 when one of its points was accepted into q.
  static int closestPointOnTriangle(const Triangle& t, Query& q);

  const SDTreeNode* getRoot() const { return root; }
  const StaticBox& getRootBox() const { return rootBox; }
  int getMaxDepth() const { return maxDepth; }
  int getStackCount() const { return stackCount; }
  const TraversalStack& getStack(int i) const { return stacks[i]; }
  int getTriangleCount() { return triangles.count(); }
  // The leaf threshold at a level: a node of at most this many records is a leaf.
  int leafThreshold(int level) const;
  // The number of entries a stack buffer for `depth` holds at least.
  static int stackEntries(int depth) { return 2 * depth + 8; }
  // Bytes a stack buffer for `depth` asks of the aligned allocator.
  static size_t stackBufferBytes(int depth) { return size_t(64) * size_t(depth) + 160; }

private:
  struct Split {
    int axis = -1;
    float position = 0;
    int childLevel = 0;
    int nL = 0, nR = 0;
    bool left = false, right = false;  // which sides are built
  };
  using FaceList = SequenceBlockList<Face>;

  void buildNode(SDTreeNode* node, const StaticBox& box, FaceList& list, int n, int level, int depth);
  bool chooseSplit(const StaticBox& nodeBox, const StaticBox& facesBox, FaceList& list, int n, int level,
                   Split& split) const;
  void partition(FaceList& list, int n, const Split& split, int& nLeft, int& nRight) const;
  void makeLeaf(SDTreeNode* node, FaceList& list, int n);
  void freeStacks();
  void makeStackBuffers();
  void searchNode(const SDTreeNode* node, Query& q, Query& committed) const;
  static void commit(const Triangle& t, Query& q, Query& committed);

  SequenceBlockList<const Triangle*> leafPointers;
  int maxDepth = 0;
  CriticalSection treeLock;  // guards maxDepth
  SequenceBlockList<Triangle> triangles;
  SequenceBlockList<SDTreeNode> nodes;
  float faceLevelCoef = defaultFaceLevelCoef;
  float minLeafSize = defaultMinLeafSize;
  int maxLevels = defaultMaxLevels;
  SDTreeNode* root = nullptr;
  StaticBox rootBox;
  int stackCount = 0;
  TraversalStack* stacks = nullptr;
};

// The fog gizmo's tree.
using GizmoTree = SDTree<SimpleStaticTriangle, 20000, 20000>;

}  // namespace TeskEnvFog
