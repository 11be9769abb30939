// The ray server a node's shared-geometry source compiles into: it passes
// static triangles, identifiers and mesh notices on to the frame's server
// (whose open shared geometry takes the triangles) and keeps everything
// else out of the scene, counting it: geometry that adds anything but
// static triangles cannot be shared, and its copies add their own.
//
// Lives as long as the source instance that holds it as its server. Used on
// the render loop's thread.
#pragma once
#include "platform/core/TeskRayServer.h"

namespace TUtils {

class SharedGeometryCapture : public RayServerInterface {
public:
  explicit SharedGeometryCapture(RayServerInterface* server) : server(server) {}

  // Whether static triangles came and nothing else.
  bool shareable() const { return triangles > 0 && refused == 0; }

  int addStaticTriangle(GeometryGenerator* owner, int id, const float vertices[9]) override {
    triangles++;
    return server->addStaticTriangle(owner, id, vertices);
  }
  int addMovingTriangle(GeometryGenerator*, int, const float*, const float*, float, float) override { return refuse(); }
  int addPrimitive(GenericPrimitive*, GeometryGenerator*, int) override { return refuse(); }
  int addStaticDynamicPrimitive(GenericPrimitive*, GeometryGenerator*, int) override { return refuse(); }
  int addMovingDynamicPrimitive(GenericPrimitive*, GeometryGenerator*, int) override { return refuse(); }
  int addInstance(GeometryGenerator*, int, int, int, const TraceTransform*, const float*) override {
    refuse();
    return 0;
  }
  int build(int, DynamicMemoryManager*, ProgressCallback*, ThreadManager*) override { return 0; }
  StaticBox* getBBox(StaticBox* out) override { return server->getBBox(out); }
  void freeMem() override {}
  void clear() override {}
  int intersect(RayRecord&, int, IntersectCallback*, double) override { return -1; }
  int64_t getPrimitiveCount(int kind) override { return server->getPrimitiveCount(kind); }
  uint64_t getRaysTraced() override { return server->getRaysTraced(); }
  int newId() override { return server->newId(); }
  int newIds(int count) override { return server->newIds(count); }
  void staticMeshBegin(MeshInfo* mesh, const TraceTransform* transforms, int firstId) override {
    server->staticMeshBegin(mesh, transforms, firstId);
  }

private:
  int refuse() {
    refused++;
    return 1;
  }
  RayServerInterface* server;
  long triangles = 0, refused = 0;
};

}  // namespace TUtils
