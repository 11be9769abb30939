// The motion-blur triangle tree of the default ray server: a binary
// subdivision of space and time over the frame's moving triangles (the face
// trees' MBTree, geometry/facetrees/, is the one over a mesh's faces). Every node
// bounds what lies below it by a box that travels with the node's velocity
// (the mean velocity of its triangles); splits are along x, y, z or time.
//
// Use: add triangles to the storage (newTriangle, locked: any thread), set the
// parameters, build() once, then intersect() from any number of threads (a
// query writes only into its own ray record). build(), freeMem() and
// destruction run alone. The build runs on the thread manager's threads:
// nodes with more than handOffRecords records may hand their right half to
// an idle worker. The tree bounds each triangle only over the part of its
// interval inside [0, 1]; ray times are expected in [0, 1].
#pragma once
#include "framework/base/Box.h"
#include "framework/SequenceBlockList.h"
#include "geometry/treekit/MotionBounds.h"
#include "geometry/treekit/TreeBuildPool.h"
#include "raycast/rayserver/SimpleMovingTriangle.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace TUtils {
class ProgressCallback;
class ThreadManager;
}  // namespace TUtils

namespace TeskRaycast {

// A node: an inner node's split position and child-pair address with the axis
// (0 x, 1 y, 2 z, 3 time) in the two low bits; a leaf's word has all bits of
// leafBits set and its triangle count in the low 23 bits, and its address is
// that of its run of triangle pointers.
struct MBNode {
  static constexpr uint32_t leafBits = 0xff800000u;
  static constexpr uint32_t maxLeafCount = 0x7fffffu;
  union {
    float split;
    uint32_t word;
  };
  uint64_t link;
  float velocity[3];

  MBNode() : word(leafBits), link(0), velocity{0, 0, 0} {}
  bool isLeaf() const { return (word & leafBits) == leafBits; }
  uint32_t leafCount() const { return word & maxLeafCount; }
  int axis() const { return int(link & 3); }
  MBNode* children() const { return reinterpret_cast<MBNode*>(uintptr_t(link & ~uint64_t(3))); }
  SimpleMovingTriangle* const* faces() const { return reinterpret_cast<SimpleMovingTriangle* const*>(uintptr_t(link)); }
};

struct MBFaceBuildData {
  SimpleMovingTriangle* triangle;
  MotionBounds bounds;  // of the part of the triangle in the node; the triangle's own velocity
};

class MBTriangleTree {
public:
  // Nodes with more records than this may be handed to another worker.
  static constexpr int handOffRecords = 1500;

  MBTriangleTree();
  ~MBTriangleTree();
  MBTriangleTree(const MBTriangleTree&) = delete;
  MBTriangleTree& operator=(const MBTriangleTree&) = delete;

  SimpleMovingTriangle* newTriangle() { return triangles.newElement(); }
  int triangleCount() { return triangles.count(); }

  // progress and threadManager may be null (without a thread manager the
  // build runs on the calling thread).
  void build(ProgressCallback* progress, ThreadManager* threadManager);
  // 1 when a triangle nearer than the ray's hit was found (ray.hit updated).
  int intersect(RayRecord& ray) const;
  // Empties the triangle storage, the nodes and the leaf lists; forgets the root.
  void freeMem();

  // The root region's box (the scene box), empty without a tree.
  StaticBox getSceneBox() const;
  const MBNode* getRoot() const { return root; }
  int getMaxDepth() const { return maxDepth.load(); }
  // Nodes handed to other workers by the last build.
  int getHandOffs() const { return handOffs.load(); }
  int getWorkerCount() const { return int(workers.size()); }

  int maxLevels = 60;
  float faceLevelCoef = 2.0f;
  float minLeafSize = 0.0f;
  int multithreaded = 1;

private:
  struct Worker;
  typedef std::vector<MBFaceBuildData> RecordList;

  // A node's split: axis 0-2 or 3 (time), -1 none; position; the children's
  // split level.
  struct MBSplit {
    int axis = -1;
    float position = 0;
    int childLevel = 0;
  };

  // One node of the build, in its steps: the node's velocity and bounds, the
  // leaf test, chooseSplit, the partition, then the lower child here and the
  // upper one here or on an idle worker.
  void buildNode(MBNode* node, const MotionBounds& region, RecordList& list, int n, int level,
                 ProgressCallback* progress, RecordList& spill, int depth);
  MBSplit chooseSplit(const RecordList& list, int n, const Vector& v, const MotionBounds& F, const MotionBounds& R,
                      int level, int depth) const;
  int partition(RecordList& list, int n, int axis, float position, const Vector& v, const MotionBounds& R,
                RecordList& dest, ProgressCallback* progress);
  void makeLeaf(MBNode* node, const RecordList& list, int n);
  Worker* claimWorker();
  bool aborted(ProgressCallback* progress) const;

  SequenceBlockList<SimpleMovingTriangle> triangles{20000};
  SequenceBlockList<MBNode> nodes{20000};
  SequenceBlockList<SimpleMovingTriangle*> leafFaces{20000};
  MBNode* root = nullptr;
  MotionBounds rootRegion;
  void setEdgeForm(bool edges);
  bool edgeForm = false;  // the walk's form of the records, made by build
  std::atomic<int> maxDepth{0};
  std::atomic<int> handOffs{0};
  std::atomic<bool> abortSeen{false};

  TreeBuildPool pool;  // the build workers' claims, jobs and wait
  std::vector<Worker*> workers;
};

}  // namespace TeskRaycast
