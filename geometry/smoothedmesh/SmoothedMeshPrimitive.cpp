#include "geometry/smoothedmesh/SmoothedMeshPrimitive.h"

#include "framework/StaticTriangle.h"
#include "geometry/smoothedmesh/GridNumbering.h"
#include "geometry/smoothedmesh/SmoothedMeshInstance.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// A vertex without edges gets this exponent (2^30 segments).
constexpr int noEdgeLevel = 1 << 30;

// How far displacement may move a point of the surface: the largest
// absolute bound (in the vector modes the sum over the three components),
// at least in world units and scaled by the transform's largest stretch.
float displacementReach(const DisplacementParams& s, const Matrix& m) {
  float reach = 0;
  for (int a = 0; a < 3; a++) {
    const float r = std::max(std::fabs((&s.minBound.x)[a]), std::fabs((&s.maxBound.x)[a]));
    reach = s.vectorDisplacement ? reach + r : std::max(reach, r);
  }
  float stretch = 1;
  for (int c = 0; c < 3; c++) stretch = std::max(stretch, m[c].length());
  return reach * stretch;
}

// The box of a static primitive: the limit surface lies inside the hull of
// its control points; a displaced one within the displacement's reach of it.
void primitiveBox(SmoothedMeshInstance& instance, int, StaticBox& box) {
  MeshInfo* start = instance.sampleMeshes ? instance.sampleMeshes[0] : nullptr;
  if (start && instance.sampleTransforms) box = start->getTransformedBBox(instance.sampleTransforms[0]);
  if (!box.isEmpty() && instance.displacementEnabled)
    box.expand(displacementReach(instance.settings, instance.sampleTransforms[0].m));
}

// The moving form: the control points moving from the segment's start mesh
// to its end mesh (the start mesh again when the topology differs), each
// placed by its sample's transform; a limit point keeps its weights at both
// ends, so it moves inside that box. Displacement widens the positions.
void primitiveBox(SmoothedMeshInstance& instance, int segment, MovingBox& box) {
  box.setEmpty();
  if (!instance.sampleMeshes || !instance.sampleTransforms || segment + 1 >= instance.sampleCount) return;
  MeshInfo* start = instance.sampleMeshes[segment];
  MeshInfo* end = instance.segmentEndMeshes ? instance.segmentEndMeshes[segment] : start;
  if (!start) return;
  const float n = float(instance.sampleCount - 1);
  start->getMovingBounds(box, end ? end : start, instance.sampleTransforms[segment],
                         instance.sampleTransforms[segment + 1], float(segment) / n, float(segment + 1) / n);
  if (!box.isEmpty() && instance.displacementEnabled) {
    const float reach = std::max(displacementReach(instance.settings, instance.sampleTransforms[segment].m),
                                 displacementReach(instance.settings, instance.sampleTransforms[segment + 1].m));
    box.pbox.expand(reach);
  }
}

}  // namespace

template <class Motion>
SmoothedMeshPrimitive<Motion>::SmoothedMeshPrimitive(SmoothedMeshInstance* instance, int segment, int staticSubdiv,
                                                     ProgressCallback* log, const char* instanceName)
    : instance(instance), log(log), instanceName(instanceName), timeIndex(segment),
      smoothShadeData(segment, instance, nullptr), meshShadeData(segment, instance), shadeInstance(segment, instance) {
  this->expansionLink = &link;
  mesh.staticSubdiv = staticSubdiv;
  if (moving && instance->sampleCount > 1) {
    const float n = float(instance->sampleCount - 1);
    time0 = float(segment) / n;
    time1 = float(segment + 1) / n;
  }
  primitiveBox(*instance, segment, box);
}

template <class Motion>
SmoothedMeshPrimitive<Motion>::~SmoothedMeshPrimitive() {
  releaseFaces(nullptr, 0);
}

template <class Motion>
BaseMeshShadeData<SmoothedMeshPrimitive<Motion>::moving>* SmoothedMeshPrimitive<Motion>::shadeable() {
  MeshInfo* start =
      instance->sampleMeshes && timeIndex < instance->sampleCount ? instance->sampleMeshes[timeIndex] : nullptr;
  if (start && start->getSmoothUV()) return &smoothShadeData;
  return &meshShadeData;
}

template <class Motion>
void* SmoothedMeshPrimitive<Motion>::getRegistration(const RayRecord&) {
  return instance->registration;
}

template <class Motion>
int64_t SmoothedMeshPrimitive<Motion>::buildSmoothedFaces(Raycaster* raycaster, RayServerInterface* rayServer,
                                                          int threadIndex) {
  const int k = timeIndex;
  const TraceTransform& T0 = instance->sampleTransforms[k];
  const TraceTransform& T1 = moving ? instance->sampleTransforms[k + 1] : T0;
  buildSubdivMesh(mesh, instance->sampleMeshes[k], instance->segmentEndMeshes[k], T0, T1, moving, log,
                  instanceName);
  const DisplacementParams& s = instance->settings;
  const TraceTransform toWorld(Matrix::identity(), TracePoint(mesh.origin));
  const std::vector<int> levels =
      mesh.computeEdgeLevels(toWorld, instance->renderer, s.viewDependent, s.edgeLength, s.maxSubdivs);
  mesh.flipNormals = instance->flipped;
  StaticSmoothedDisplacementFunc* displacement =
      instance->displacementEnabled ? static_cast<StaticSmoothedDisplacementFunc*>(instance) : nullptr;

  // One quad per hidden edge between two faces, one triangle per face with
  // three visible sides.
  int quads = 0, triangles = 0;
  for (const SubdivMeshEdge& e : mesh.edges)
    if (!e.visible && e.numFaces == 2) quads++;
  for (const SubdivMeshFace& f : mesh.faces)
    if (f.vis[0] > 0 && f.vis[1] > 0 && f.vis[2] > 0) triangles++;
  const int N = quads + triangles;
  // Triangles are numbered by face, quads after all faces by edge: the
  // reservation covers both ranges so that no id meets another primitive's.
  if (!mesh.staticSubdiv && firstFaceId == -1 && raycaster)
    firstFaceId = raycaster->reserveIds(mesh.numFaces + mesh.numEdges);
  faces.reset(new Face[size_t(N)]);
  int64_t bytes = int64_t(N) * int64_t(sizeof(Face));

  vertexLevels.assign(size_t(mesh.numVertices), noEdgeLevel);
  for (int j = 0; j < mesh.numEdges; j++) {
    const SubdivMeshEdge& e = mesh.edges[size_t(j)];
    for (int v : {e.from, e.to}) vertexLevels[size_t(v)] = std::min(vertexLevels[size_t(v)], levels[size_t(j)]);
  }
  for (int& v : vertexLevels) v = subdivExponent(v);
  auto exponent = [&](int edge) { return subdivExponent(levels[size_t(edge)]); };

  numSmoothedFaces = 0;
  auto place = [&](bool quad, const int* sides, int index, int id) {
    Face& f = faces[size_t(numSmoothedFaces++)];
    bytes += f.init(quad, sides, mesh, vertexLevels.data(), index, displacement, threadIndex, this, id, time0, time1);
    if (mesh.staticSubdiv)
      bytes += f.tessellate(nullptr, rayServer, 0);
    else if (raycaster && !f.bounds.isEmpty())
      raycaster->registerPrimitive(threadIndex, &f, this, id);
  };
  for (int j = 0; j < mesh.numEdges; j++) {
    const SubdivMeshEdge& e = mesh.edges[size_t(j)];
    if (e.visible || e.numFaces != 2) continue;
    const SubdivMeshFace& A = mesh.faces[size_t(e.face[0])];
    const SubdivMeshFace& B = mesh.faces[size_t(e.face[1])];
    const int lA = e.local[0], lB = e.local[1];
    const int sides[4] = {exponent(B.e[(lB + 2) % 3]), exponent(A.e[(lA + 1) % 3]), exponent(A.e[(lA + 2) % 3]),
                          exponent(B.e[(lB + 1) % 3])};
    place(true, sides, j, firstFaceId + mesh.numFaces + j);
  }
  for (int f = 0; f < mesh.numFaces; f++) {
    const SubdivMeshFace& F = mesh.faces[size_t(f)];
    if (!(F.vis[0] > 0 && F.vis[1] > 0 && F.vis[2] > 0)) continue;
    const int sides[3] = {exponent(F.e[0]), exponent(F.e[1]), exponent(F.e[2])};
    place(false, sides, f, firstFaceId + f);
  }
  return bytes;
}

template <class Motion>
int64_t SmoothedMeshPrimitive<Motion>::expandChildren(Raycaster* raycaster, int threadIndex) {
  if (!instance->hasMeshData() || numSmoothedFaces > 0) return 0;
  memoryUsage = buildSmoothedFaces(raycaster, nullptr, threadIndex);
  return memoryUsage;
}

template <class Motion>
int64_t SmoothedMeshPrimitive<Motion>::buildForRayServer(RayServerInterface* rayServer) {
  if (!instance->hasMeshData() || numSmoothedFaces > 0) return 0;
  memoryUsage = buildSmoothedFaces(nullptr, rayServer, 0);
  return memoryUsage;
}

template <class Motion>
int64_t SmoothedMeshPrimitive<Motion>::releaseFaces(Raycaster* raycaster, int threadIndex) {
  int64_t bytes = int64_t(numSmoothedFaces) * int64_t(sizeof(Face));
  for (int i = 0; i < numSmoothedFaces; i++) {
    Face& f = faces[size_t(i)];
    // The rings that set-up made and no collapse of the face freed since.
    bytes += f.freeRings();
    // Never delete an expanded face: its triangles go first. The rest of
    // what that frees is the face's own, closed with its expansion's books.
    if (f.isExpanded()) f.collapse(nullptr, threadIndex, raycaster);
    if (raycaster) raycaster->unregisterPrimitive(threadIndex, &f);
  }
  faces.reset();
  numSmoothedFaces = 0;
  mesh.release();
  return bytes;
}

template <class Motion>
int64_t SmoothedMeshPrimitive<Motion>::collapseChildren(Raycaster* raycaster, int threadIndex) {
  if (numSmoothedFaces == 0) return 0;
  memoryUsage = 0;
  return int(releaseFaces(raycaster, threadIndex));
}

template <class Motion>
int SmoothedMeshPrimitive<Motion>::setupHit(const RayRecord& hit, IntersectionData& info) {
  GenericPrimitive* triangle = hit.hit.primitive;
  auto* face = triangle ? dynamic_cast<Face*>(triangle->owner) : nullptr;
  if (!face || face->owner != this || face->mesh != &mesh) return 0;
  const FaceHitMapping at = face->mapHit(triangle->id, hit.hit.coords);
  if (at.keptFace < 0 || at.keptFace >= mesh.numFaces) return 0;
  info.primitive = triangle;
  info.shadeData = shadeable();
  info.shadeDataBase = shadeable();
  info.shadeInstance = &shadeInstance;
  info.handle = instance->registration;
  info.extra = nullptr;
  info.hitValue = double(hit.hit.surfaceTag);
  const double t = hit.hit.distance;
  info.distance = t;
  info.hitPoint = TracePoint(hit.origin[0] + t * hit.direction[0], hit.origin[1] + t * hit.direction[1],
                             hit.origin[2] + t * hit.direction[2]);
  const float sign = instance->flipped ? -1.0f : 1.0f;
  info.gnormal = triangle->getGNormal(hit) * sign;
  float length;
  info.normal = normalize(face->smoothNormalAt(triangle->id, hit.hit.coords, hit.time, int(hit.threadIndex)), length) *
                sign;
  info.bary = at.bary;
  // The kept face's corners, a moving mesh's at the ray's time.
  const SubdivMeshFace& F = mesh.faces[size_t(at.keptFace)];
  const float f = moving && mesh.hasEndVertices() ? face->segmentFraction(hit.time) : 0.0f;
  Vector c[3];
  for (int k = 0; k < 3; k++) {
    const size_t v = size_t(F.v[k]);
    c[k] = f != 0 ? mesh.vertices[v] * (1 - f) + mesh.endVertices[v] * f : mesh.vertices[v];
  }
  info.p0 = c[0] + mesh.origin;
  info.e1 = c[1] - c[0];
  info.e2 = c[2] - c[0];
  info.faceIndex = mesh.keptToSource[size_t(at.keptFace)];
  return 1;
}

template <class Motion>
int SmoothedMeshPrimitive<Motion>::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices,
                                             int count) {
  int filled = 0;
  for (int i = 0; i < count; i++) filled += setupHit(rays[indices[i]], values[indices[i]]);
  return filled;
}

template class SmoothedMeshPrimitive<StaticMotion>;
template class SmoothedMeshPrimitive<MovingMotion>;

}  // namespace TUtils
