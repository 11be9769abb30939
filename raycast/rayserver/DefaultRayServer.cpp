/*
 * Collects triangles and placed copies, builds trees over them and traces rays through those
 * trees. The add methods only record: staticTree and mbTree take loose triangles, while
 * addInstance files TreeInstance records as dynamic primitives. buildTriangles then builds the
 * trees and hands each record its geometry's tree; until that has run, a copy answers no hit.
 * Copies keep plain pointers into sharedTrees, and the dynamic primitives are addresses in
 * instances, so both deques must outlive tracing.
 */
#include "raycast/rayserver/DefaultRayServer.h"

#include "platform/core/ProgressCallback.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace TeskRaycast {

DefaultRayServer::DefaultRayServer() {
  RaycastParams initial;
  initial.maxLevels = 40;
  setRaycastParams(initial);
}

// Inside the base destructor this override would no longer be reached, so the clearing is done
// here.
DefaultRayServer::~DefaultRayServer() { clear(); }

int DefaultRayServer::addStaticTriangle(GeometryGenerator* owner, int id, const float vertices[9]) {
  // A triangle taken into shared geometry counts as added but stays out of staticTree.
  if (shared.take(owner, id, vertices)) return 1;
  SimpleStaticTriangle* tri = staticTree.newTriangle();
  tri->owner = owner;
  tri->id = id;
  std::memcpy(tri->p, vertices, sizeof(tri->p));
  return 1;
}

// Stores the corners at time0 in p and at time1 in q, unchecked; a degenerate triangle, or one
// outside times 0 to 1, still answers 1 and is dropped by mbTree's build.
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

int DefaultRayServer::addInstance(GeometryGenerator* owner, int firstId, int handle, int count,
                                  const TraceTransform* transforms, const float* times) {
  const SharedGeometry* g = shared.find(handle);
  if (!g || count < 1 || !transforms || !times || !finiteTransforms(transforms, count)) return 0;
  auto place = [&](const TraceTransform& a, const TraceTransform& b, float t0, float t1) {
    // A deque keeps its elements in place as it grows at the end, which the address registered
    // below relies on.
    TreeInstance& p = instances.emplace_back();
    p.setPlace(*g, a, b, t0, t1);
    if (p.moves())
      addMovingDynamicPrimitive(&p, owner, firstId);
    else
      addStaticDynamicPrimitive(&p, owner, firstId);
  };
  forEachPlacedInterval(count, transforms, times, place);
  return 1;
}

// The ray in the shared tree's space at the ray's time: the same distances
// along it, the skip tag and the sides as the copy sees them.
int DefaultRayServer::TreeInstance::intersect(RayRecord& ray) {
  if (!tree || !presentAt(ray.time)) return 0;
  const TraceTransform T = at(ray.time);
  Matrix inverse;
  if (!T.m.tryInverse(inverse)) return 0;
  const double d[3] = {ray.origin[0] - T.offs.x, ray.origin[1] - T.offs.y, ray.origin[2] - T.offs.z};
  double origin[3];
  for (int a = 0; a < 3; a++)
    origin[a] = double(inverse[0][a]) * d[0] + double(inverse[1][a]) * d[1] + double(inverse[2][a]) * d[2];
  // Not normalized here, which keeps distances equal: under a scale of 2 a unit direction becomes
  // 0.5 long, so distance 10 covers 5 units here and 10 outside.
  const Vector direction = inverse * Vector(ray.direction[0], ray.direction[1], ray.direction[2]);
  RayRecord local;
  local.setRay(origin, direction, ray.minDistance, std::min(ray.maxDistance, ray.hit.distance));
  local.time = ray.time;
  local.hit.distance = ray.hit.distance;
  local.skipTag = sharedSkipTag(ray.skipTag);
  // A mirroring transform turns the faces' sides over.
  const int culling = ray.faceCulling & 3;
  // Mode 0 and unmirrored copies keep the mode; under a negative determinant 1 becomes 2, and 2 or
  // 3 becomes 1.
  local.faceCulling = uint8_t(!culling || T.m.determinant() > 0 ? culling : culling == 1 ? 2 : 1);
  local.context = ray.context;
  local.threadIndex = ray.threadIndex;
  local.serial = ray.serial;
  local.depth = ray.depth;
  // ray.hit is written only past this line, so a miss leaves the earlier hit whole.
  if (!tree->intersect(local, 0) || !(local.hit.distance < ray.hit.distance) || !local.hit.primitive) return 0;
  ray.hit.distance = local.hit.distance;
  for (int k = 0; k < 3; k++) ray.hit.coords[k] = local.hit.coords[k];
  ray.hit.visitedNodes += local.hit.visitedNodes;
  claim(ray.hit, static_cast<const SimpleStaticTriangle*>(local.hit.primitive));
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

  // One tree per shared geometry that a copy places, built once.
  std::unordered_map<const SharedGeometry*, const StaticTree*> treeOf;
  // Trees from an earlier build are entered first, so that a rebuild reuses them.
  for (const SharedTree& t : sharedTrees) treeOf[t.geometry] = t.tree.get();
  for (TreeInstance& p : instances) {
    // A reference into the map: filling it below lets the next copy of the same geometry find the
    // tree, so three copies of one geometry build one.
    const StaticTree*& found = treeOf[p.geometry];
    if (!found) {
      StaticTree& tree = *sharedTrees.emplace_back(SharedTree{p.geometry, std::make_unique<StaticTree>()}).tree;
      found = &tree;
      for (const SimpleStaticTriangle& t : p.geometry->triangles) *tree.newTriangle() = t;
      tree.maxLevels = staticTree.maxLevels;
      tree.faceLevelCoef = staticTree.faceLevelCoef;
      tree.minLeafSize = staticTree.minLeafSize;
      tree.optLevel = staticTree.optLevel;
      tree.multithreaded = numThreads > 1;
      tree.build(progress, threadManager, numThreads, 0);
    }
    p.tree = found;
  }
  return true;
}

int DefaultRayServer::queryTriangles(TriangleSlot slot, RayRecord& ray) {
  return slot == staticTriangles ? staticTree.intersect(ray, 0) : mbTree.intersect(ray);
}

StaticBox DefaultRayServer::trianglesBox() {
  // Covers the two triangle trees alone, not the placed copies.
  StaticBox box = staticTree.getSceneBox();
  box.addBox(mbTree.getSceneBox());
  return box;
}

int64_t DefaultRayServer::triangleCount(TriangleSlot slot) {
  return slot == staticTriangles ? staticTree.triangleCount() : mbTree.triangleCount();
}

// The copies' records leave with the dynamic raycasters' tables.
void DefaultRayServer::clear() {
  // The base goes first, while the records its dynamic primitives point to still exist.
  RayServerBase::clear();
  instances.clear();
  sharedTrees.clear();
}

void DefaultRayServer::freeTriangles() {
  staticTree.freeMem();
  mbTree.freeMem();
}

}  // namespace TeskRaycast
