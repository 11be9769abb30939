// The motion-blur face tree: a four-dimensional subdivision (x, y, z and
// time) of triangles that move linearly between two samples, at time 0 and
// time 1. Every node keeps a velocity, the average of its faces', and all its
// bounds relative to that motion: at time t a face of the node lies in the
// node's box moved by velocity * t, which keeps boxes tight for fast motion.
//
// Use as SDTree: add face indices to `faces`, set `mesh`, build() once (on a
// ThreadManager's workers; without one the build runs on the calling
// thread), then walk it with intersect() from any number of threads. As in
// SDTree the build copies the leaves' triangles into blocks for the walk's
// prefilter: the vertices must not change between build() and the walks.
//
// Explicitly instantiated in MBTree.cpp for MBTree<MeshInfoFace_mb, 1000, 1000>.
#pragma once
#include "framework/base/Box.h"
#include "framework/SequenceBlockList.h"
#include "framework/TrianglePrefilter.h"
#include "geometry/facetrees/FaceTreeRay.h"
#include "geometry/treekit/GeomTreeBase.h"
#include "geometry/treekit/MotionBounds.h"
#include "geometry/facetrees/TreeBuildWorker.h"

#include <atomic>
#include <cstdint>

namespace TUtils {

struct FaceTreeBuild;

// A mesh known at two times: vertex positions at time 0 and at time 1 (the
// same count), and three vertex indices per face.
struct MovingTriangleMeshView {
  const Vector* vertices0 = nullptr;
  const Vector* vertices1 = nullptr;
  const int* faces = nullptr;
};

// A face of a moving mesh, by index.
struct MeshInfoFace_mb {
  typedef MovingTriangleMeshView Mesh;
  int index = 0;
};

// kind: 0, 1, 2 split on x, y, z; 3 split in time; 0x8000 set: a leaf, whose
// count and faces take the child fields' places, and which keeps the index of
// its first triangle block.
struct MBTreeNode {
  enum { leafFlag = 0x8000, timeSplit = 3 };
  int kind = 0;
  float split = 0;
  Vector velocity;
  uint32_t firstBlock = 0;
  union {
    MBTreeNode* first = nullptr;  // lower child (coordinates or times <= split)
    int count;
  };
  union {
    MBTreeNode* second = nullptr;  // upper child (>= split)
    void* faces;
  };
  bool isLeaf() const { return (kind & leafFlag) != 0; }
};

// Up to 8 faces of a leaf as the walk reads them, in the leaf's order: each
// corner at time 0 and its motion to time 1 (the float difference the face
// test forms), and the face records. Lanes in `always` (values the float
// prefilter cannot judge) hold zeros and are read from the mesh.
struct MBLeafBlock {
  static constexpr int width = TrianglePrefilter::width;
  float start[3][3][width];  // [corner][axis][lane]
  float motion[3][3][width];
  const void* face[width];
  uint32_t count, always;
  // The block's triangles at time t, for the prefilter.
  void atTime(float t, TrianglePrefilter& out) const;
};

template <class Face>
struct MotionFaceBuildData {
  Face* face;
  MotionBounds bounds;
};

template <class Face, int faceBlockSize, int nodeBlockSize>
class MBTree;

// A build worker of the motion-blur tree: the field its subtree's root goes
// into, and the bounds of that subtree.
template <class Face, int faceBlockSize, int nodeBlockSize>
using MBBuildThread =
    TreeBuildWorker<MBTree<Face, faceBlockSize, nodeBlockSize>, MotionFaceBuildData<Face>, MBTreeNode**, MotionBounds>;

template <class Face, int faceBlockSize, int nodeBlockSize>
class MBTree : public GeomTreeBase {
public:
  typedef typename Face::Mesh Mesh;
  typedef MotionFaceBuildData<Face> Record;
  typedef SequenceBlockList<Record> RecordList;
  typedef MBBuildThread<Face, faceBlockSize, nodeBlockSize> BuildThread;

  MBTree();
  ~MBTree() override;
  MBTree(const MBTree&) = delete;
  MBTree& operator=(const MBTree&) = delete;

  void freeMem() override;
  int64_t getMemUsage() override;
  void build(ProgressCallback* progress, ThreadManager* threadManager, int unused,
             int freeBuildData) override;

  // Nearest face hit at the query's time inside its interval; 1 when one was
  // hit, else 0. A time outside [0, 1] hits nothing.
  int intersect(TreeRayQuery& query) const;

  // The bounds of a face's motion over [t0, t1] (clamped to [0, 1]).
  MotionBounds faceMotionBounds(const Face* face, float t0, float t1) const;

  float lowerFactor = 0, upperFactor = 0;
  int maxLevels = 60;
  float faceLevelCoef = 2.0f;
  float minLeafSize = 0;
  int multithreaded = 1;

  SequenceBlockList<Face> faces{faceBlockSize};
  SequenceBlockList<MBTreeNode> nodes{nodeBlockSize};
  SequenceBlockList<Face*> leafFaces{nodeBlockSize};
  // The leaves' faces again, in single precision: the walk's prefilter.
  MBLeafBlock* leafBlocks = nullptr;
  int64_t leafBlockCount = 0;
  MBTreeNode* root = nullptr;
  MotionBounds bounds;
  std::atomic<int> maxDepth{0};

  const Mesh* mesh = nullptr;

  int getWorkerCount() const { return workerCount; }

private:
  friend BuildThread;
  friend struct FaceTreeBuild;

  // One node of the build, in its steps: the node's velocity and bounds, the
  // leaf test, chooseSplit, then FaceTreeBuild::buildChildren (partition, the
  // lower child here and the upper one here or on an idle worker).
  void buildNode(MBTreeNode** childField, const MotionBounds& nodeBounds, RecordList* list, int count, int level,
                 ProgressCallback* progress, RecordList* storage, int depth);
  TreeSplit chooseSplit(const MotionBounds& nodeBounds, const MotionBounds& facesBounds, const bool examine[4],
                        RecordList* list, int count, int level, int depth, const Vector& vAvg) const;
  bool partition(RecordList* list, int count, int axis, float split, const MotionBounds& nodeBounds,
                 const Vector& vAvg, RecordList* upperTarget, ProgressCallback* progress, int& lowerCount,
                 int& upperCount);
  void makeLeaf(MBTreeNode* node, RecordList* list, int count);
  void clipFace(const Record& record, int axis, float split, const MotionBounds& nodeBounds, const Vector& vAvg,
                MotionBounds& lower, MotionBounds& upper) const;
  void freeWorkers();
  void buildLeafBlocks();
  void freeLeafBlocks();

  TreeBuildPool pool;
  int workerCount = 0;
  int workersAllocated = 0;
  BuildThread* workers = nullptr;
};

}  // namespace TUtils
