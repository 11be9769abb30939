#include "raycast/rayserver/DefaultRayServer.h"

#include "platform/core/ProgressCallback.h"

#include <cstring>

namespace TeskRaycast {

DefaultRayServer::DefaultRayServer() {
  RaycastParams initial;
  initial.maxLevels = 40;
  setRaycastParams(initial);
}

DefaultRayServer::~DefaultRayServer() { clear(); }

int DefaultRayServer::addStaticTriangle(GeometryGenerator* owner, int id, const float vertices[9]) {
  SimpleStaticTriangle* tri = staticTree.newTriangle();
  tri->owner = owner;
  tri->id = id;
  std::memcpy(tri->p, vertices, sizeof(tri->p));
  return 1;
}

int DefaultRayServer::addMovingTriangle(GeometryGenerator* owner, int id, const float vertices0[9],
                                        const float vertices1[9], float time0, float time1) {
  SimpleMovingTriangle* tri = mbTree.newTriangle();
  tri->owner = owner;
  tri->id = id;
  std::memcpy(tri->p, vertices0, sizeof(tri->p));
  std::memcpy(tri->q, vertices1, sizeof(tri->q));
  tri->time0 = time0;
  tri->time1 = time1;
  return 1;
}

bool DefaultRayServer::buildTriangles(int numThreads, ProgressCallback* progress, ThreadManager* threadManager) {
  staticTree.maxLevels = treeLevelLimit(params.maxLevels);
  staticTree.faceLevelCoef = params.faceLevelCoef;
  staticTree.minLeafSize = params.minLeafSize;
  staticTree.optLevel = params.optLevel;
  staticTree.multithreaded = numThreads > 1;
  if (progress) progress->status("Building static raycast accelerator...");
  staticTree.build(progress, threadManager, numThreads, 0);

  mbTree.maxLevels = treeLevelLimit(params.maxLevels);
  mbTree.faceLevelCoef = params.faceLevelCoef;
  mbTree.minLeafSize = params.minLeafSize;
  if (progress) progress->status("Building motion blur raycast accelerator...");
  mbTree.multithreaded = numThreads > 1;
  mbTree.build(progress, threadManager);
  return true;
}

int DefaultRayServer::queryTriangles(TriangleSlot slot, RayRecord& ray) {
  return slot == staticTriangles ? staticTree.intersect(ray, 0) : mbTree.intersect(ray);
}

StaticBox DefaultRayServer::trianglesBox() {
  StaticBox box = staticTree.getSceneBox();
  box.addBox(mbTree.getSceneBox());
  return box;
}

int64_t DefaultRayServer::triangleCount(TriangleSlot slot) {
  return slot == staticTriangles ? staticTree.triangleCount() : mbTree.triangleCount();
}

void DefaultRayServer::freeTriangles() {
  staticTree.freeMem();
  mbTree.freeMem();
}

}  // namespace TeskRaycast
