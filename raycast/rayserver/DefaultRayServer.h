// The default ray server: the shared server body (RayServerBase) over the
// library's own triangle trees. Static triangles go to the static triangle
// tree, moving triangles to the motion-blur tree; both are built in build,
// before the dynamic raycasters take their primitives.
//
// addStaticTriangle and addMovingTriangle are locked and may be called from
// several threads; everything else follows RayServerBase's rules.
#pragma once
#include "raycast/rayserver/MBTriangleTree.h"
#include "raycast/rayserver/RayServerBase.h"
#include "raycast/rayserver/SDTreeBunch.h"

namespace TeskRaycast {

class DefaultRayServer : public RayServerBase {
public:
  typedef SDTreeBunch<SimpleStaticTriangle, DefaultStorage, 20000, 20000> StaticTree;

  DefaultRayServer();
  ~DefaultRayServer() override;

  int addStaticTriangle(GeometryGenerator* owner, int id, const float vertices[9]) override;
  int addMovingTriangle(GeometryGenerator* owner, int id, const float vertices0[9], const float vertices1[9],
                        float time0, float time1) override;

  StaticTree& getStaticTree() { return staticTree; }
  MBTriangleTree& getMotionBlurTree() { return mbTree; }

protected:
  int queryTriangles(TriangleSlot slot, RayRecord& ray) override;
  bool buildTriangles(int threadCount, ProgressCallback* progress, ThreadManager* threadManager) override;
  StaticBox trianglesBox() override;
  int64_t triangleCount(TriangleSlot slot) override;
  void freeTriangles() override;

private:
  StaticTree staticTree;
  MBTriangleTree mbTree;
};

}  // namespace TeskRaycast
