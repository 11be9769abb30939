// The static face tree: a binary tree of axis-aligned splits over triangles,
// whose leaves list the faces overlapping them. A face straddling a split is
// clipped, and each side keeps only the bounds of its own part.
//
// Use: add every face to `faces` (newElement), set `mesh` for face types that
// read their vertices from a mesh, call build() once, then walk it with
// intersect() from any number of threads. build() may hand subtrees to the
// workers of a ThreadManager: a node of more than 1500 face records gives its
// right subtree to an idle worker. The tree owns its lists and workers; the
// faces' vertices belong to the mesh. The build also copies the leaves'
// triangles into single-precision blocks that let the walk skip most faces
// without reading them, so the vertices must not change between build() and
// the walks.
//
// The template is explicitly instantiated in SDTree.cpp for
// SDTree<TexFace, 20000, 20000> and SDTree<MeshInfoFace, 1000, 1000>.
#pragma once
#include "framework/base/Box.h"
#include "framework/SequenceBlockList.h"
#include "framework/TrianglePrefilter.h"
#include "geometry/facetrees/FaceTreeRay.h"
#include "geometry/treekit/GeomTreeBase.h"
#include "geometry/facetrees/TreeBuildWorker.h"

#include <atomic>
#include <cstdint>

namespace TUtils {

struct FaceTreeBuild;

// A triangle mesh as the face trees read it: vertex positions and three
// vertex indices per face. Every face index in a tree must name a face of it,
// and every vertex index a vertex.
struct TriangleMeshView {
  const Vector* vertices = nullptr;
  const int* faces = nullptr;
};

// A triangle of texture coordinates, stored whole.
struct TexFace {
  typedef void Mesh;
  int index = 0;
  Vector p0, e1, e2;  // first vertex and the edges to the other two
  double normal[3] = {0, 0, 0};  // e1 x e2, formed in double
  // Fills the face from its three corners.
  void set(int faceIndex, const Vector& a, const Vector& b, const Vector& c);
};

// A face of a mesh, by index; its vertices come from the tree's mesh.
struct MeshInfoFace {
  typedef TriangleMeshView Mesh;
  int index = 0;
};

// A node: an inner node keeps its split coordinate and the address of its
// child pair tagged with the axis (0, 1, 2); a leaf keeps its face count and
// the address of its face-pointer array tagged with 3, and the index of its
// first triangle block (the faces in blocks of 8, last face first).
struct SDTreeNode {
  union {
    float split;
    int count;
  };
  uint32_t firstBlock;
  uintptr_t link;
  SDTreeNode() : count(0), firstBlock(0), link(3) {}
  bool isLeaf() const { return (link & 3) == 3; }
  int axis() const { return int(link & 3); }
  SDTreeNode* children() const { return reinterpret_cast<SDTreeNode*>(link & ~uintptr_t(3)); }
  template <class Face>
  Face* const* leafFaces() const { return reinterpret_cast<Face* const*>(link & ~uintptr_t(3)); }
};

// A face, or the part of it inside the current node, while the tree is built.
template <class Face>
struct FaceBuildData {
  Face* face;
  StaticBox box;
};

// A leaf's faces, up to 8, as the walk reads them: their corners and edges
// in single precision (exactly the values the face test reads) and their
// face indices, so that a face is tested without touching its record.
struct SDLeafBlock {
  TrianglePrefilter triangles;
  int32_t index[TrianglePrefilter::width];
};

template <class Face, int faceBlockSize, int nodeBlockSize>
class SDTree;

// A build worker of the static tree: the node it builds and that node's box.
template <class Face, int faceBlockSize, int nodeBlockSize>
using SDBuildThread =
    TreeBuildWorker<SDTree<Face, faceBlockSize, nodeBlockSize>, FaceBuildData<Face>, SDTreeNode*, StaticBox>;

template <class Face, int faceBlockSize, int nodeBlockSize>
class SDTree : public GeomTreeBase {
public:
  typedef typename Face::Mesh Mesh;
  typedef FaceBuildData<Face> Record;
  typedef SequenceBlockList<Record> RecordList;
  typedef SDBuildThread<Face, faceBlockSize, nodeBlockSize> BuildThread;

  SDTree();
  ~SDTree() override;
  SDTree(const SDTree&) = delete;
  SDTree& operator=(const SDTree&) = delete;

  void freeMem() override;
  int64_t getMemUsage() override;
  void build(ProgressCallback* progress, ThreadManager* threadManager, int unused,
             int freeBuildData) override;

  // Nearest face hit inside the query's interval; 1 when one was hit (the
  // hit record then holds it), else 0. Read-only on the tree.
  int intersect(TreeRayQuery& query) const;

  // Settings, read by build().
  float lowerFactor = 0, upperFactor = 0;
  float faceLevelCoef = 2.0f;
  float minLeafSize = 0;  // node diagonal below which a node is a leaf (never below 1e-6)
  int maxLevels = 60;     // depth beyond which a node is a leaf
  int multithreaded = 1;

  SDTreeNode* root = nullptr;
  StaticBox bounds;
  SequenceBlockList<Face> faces{faceBlockSize};
  SequenceBlockList<SDTreeNode> nodes{nodeBlockSize};
  SequenceBlockList<Face*> leafFaces{nodeBlockSize};
  // The leaves' faces again, in single precision: the walk's prefilter.
  SDLeafBlock* leafBlocks = nullptr;
  int64_t leafBlockCount = 0;
  // The nodes again, in depth-first order (each child pair after its
  // parent's pair), as the walk reads them; the same tree as from root.
  SDTreeNode* walkNodes = nullptr;
  int64_t walkNodeCount = 0;

  // Statistics of the last build.
  std::atomic<int> maxDepth{0}, leafCount{0}, depthSum{0};

  const Mesh* mesh = nullptr;

private:
  friend BuildThread;
  friend struct FaceTreeBuild;

  // One node of the build, in its steps: the leaf test, chooseSplit, then
  // FaceTreeBuild::buildChildren (partition, the left child here and the
  // right one here or on an idle worker).
  void buildNode(SDTreeNode* node, const StaticBox& nodeBox, RecordList* list, int count, int level,
                 ProgressCallback* progress, RecordList* storage, int depth);
  TreeSplit chooseSplit(const StaticBox& nodeBox, const StaticBox& facesBox, RecordList* list, int count,
                        int level) const;
  bool partition(RecordList* list, int count, int axis, float split, RecordList* rightTarget,
                 ProgressCallback* progress, int& leftCount, int& rightCount);
  void makeLeaf(SDTreeNode* node, RecordList* list, int count, int level);
  void clipFace(const Face* face, int axis, float split, StaticBox& lower, StaticBox& upper) const;
  void freeBuildLists();
  void buildLeafBlocks();
  void freeLeafBlocks();
  void layoutWalkNodes();
  int depthLimit() const;

  TreeBuildPool pool;  // a threaded build's, with the thread manager
  int workerCount = 0;
  BuildThread* workers = nullptr;
};

}  // namespace TUtils
