// The default ray server: the shared server body (RayServerBase) over the
// library's own triangle trees. Static triangles go to the static triangle
// tree, moving triangles to the motion-blur tree; both are built in build,
// before the dynamic raycasters take their primitives.
//
// Shared geometry gets one static triangle tree of its own, in its own
// space; a placed copy is one on-demand-free primitive per shutter interval
// in the static or the moving dynamic raycaster, which takes the ray into
// the shared tree's space at the ray's time. The copies' records and shared
// trees stay until clear.
//
// addStaticTriangle and addMovingTriangle are locked and may be called from
// several threads; everything else follows RayServerBase's rules.
#pragma once
#include "raycast/rayserver/MBTriangleTree.h"
#include "raycast/rayserver/PlacedInstance.h"
#include "raycast/rayserver/RayServerBase.h"
#include "raycast/rayserver/SDTreeBunch.h"

#include <deque>
#include <memory>

namespace TeskRaycast {

class DefaultRayServer : public RayServerBase {
public:
  typedef SDTreeBunch<SimpleStaticTriangle, DefaultStorage, 20000, 20000> StaticTree;

  DefaultRayServer();
  ~DefaultRayServer() override;

  int addStaticTriangle(GeometryGenerator* owner, int id, const float vertices[9]) override;
  int addMovingTriangle(GeometryGenerator* owner, int id, const float vertices0[9], const float vertices1[9],
                        float time0, float time1) override;
  int addInstance(GeometryGenerator* owner, int firstId, int handle, int count, const TraceTransform* transforms,
                  const float* times) override;
  void clear() override;

  StaticTree& getStaticTree() { return staticTree; }
  MBTriangleTree& getMotionBlurTree() { return mbTree; }

protected:
  int queryTriangles(TriangleSlot slot, RayRecord& ray) override;
  bool buildTriangles(int threadCount, ProgressCallback* progress, ThreadManager* threadManager) override;
  StaticBox trianglesBox() override;
  int64_t triangleCount(TriangleSlot slot) override;
  void freeTriangles() override;

private:
  // A copy whose rays go into its shared geometry's tree.
  class TreeInstance : public PlacedInstance {
  public:
    int intersect(RayRecord& ray) override;
    const StaticTree* tree = nullptr;  // set by build
  };
  struct SharedTree {
    const SharedGeometry* geometry;
    std::unique_ptr<StaticTree> tree;
  };

  StaticTree staticTree;
  MBTriangleTree mbTree;
  std::deque<TreeInstance> instances;
  std::deque<SharedTree> sharedTrees;
};

}  // namespace TeskRaycast
