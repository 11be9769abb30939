#include "geometry/smoothedmesh/SmoothedFace.h"

#include "framework/StaticTriangle.h"
#include "framework/base/NotImplemented.h"
#include "geometry/smoothedmesh/GridNumbering.h"
#include "geometry/smoothedmesh/SmoothedFaceFinders.h"
#include "geometry/smoothedmesh/SubdivPatch.h"
#include "platform/core/TeskRayPacket.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// A water level at or below this clips nothing (the parameter's default is -1e30).
constexpr float noWaterLevel = -1e18f;

std::unique_ptr<SubdivPatchInterface> createPatch(const SmoothedFace& f, const MeshInfoProvider& source) {
  const BitArray* mask = f.mesh->vertexFlags.size() ? &f.mesh->vertexFlags : nullptr;
  if (f.isQuad)
    return std::make_unique<QuadSubdivPatch<Vector>>(source, f.sideLevels, f.vertexLevels, f.rings, f.gaps, nullptr,
                                                     mask);
  return std::make_unique<TriSubdivPatch<Vector>>(source, f.sideLevels, f.vertexLevels, f.rings, f.gaps, nullptr,
                                                  mask);
}

// A channel's patch: uvw paired with the mesh positions.
std::unique_ptr<SubdivPatchInterface> createChannelPatch(const SmoothedFace& f, const MeshInfoProvider& source,
                                                         const CornerRing* rings, const int* gaps,
                                                         const BitArray* seams) {
  const Vector* positions = f.mesh->vertices.data();
  if (f.isQuad)
    return std::make_unique<QuadSubdivPatch<VectorPair>>(source, f.sideLevels, f.vertexLevels, rings, gaps,
                                                         positions, seams);
  return std::make_unique<TriSubdivPatch<VectorPair>>(source, f.sideLevels, f.vertexLevels, rings, gaps, positions,
                                                       seams);
}

int64_t ringBytes(const CornerRing* rings, int count = 4) {
  int64_t n = 0;
  for (int k = 0; k < count; k++) n += int64_t(rings[k].getCapacity()) * int64_t(sizeof(RingEntry));
  return n;
}

}  // namespace

SmoothedFace::~SmoothedFace() {
  // A face still expanded when its mesh goes hands its triangles back too.
  triangles.freeAll();
}

int SmoothedFace::gridPointCount() const { return isQuad ? quadPointCount(level) : triPointCount(level); }
int SmoothedFace::gridTriangleCount() const { return isQuad ? quadTriangleCount(level) : triTriangleCount(level); }
void SmoothedFace::gridTriangleCorners(int t, int out[3]) const {
  if (isQuad)
    quadTriangleVertices(level, t, out);
  else
    triTriangleVertices(level, t, out);
}

int64_t SmoothedFace::init(bool quad, const int* levels, const SubdivMesh& m, const int* vLevels, int index,
                           StaticSmoothedDisplacementFunc* displace, int threadIndex, GeometryGenerator* parent,
                           int id) {
  displacement = displace;
  hasWaterLevel = displace && displace->getWaterLevel(threadIndex) > noWaterLevel ? 1 : 0;
  isQuad = quad ? 1 : 0;
  mesh = &m;
  vertexLevels = vLevels;
  meshIndex = index;
  owner = parent;
  faceId = id;
  level = 0;
  for (int k = 0; k < (quad ? 4 : 3); k++) {
    sideLevels[k] = levels[k];
    level = std::max(level, levels[k]);
  }
  firstTriangleId = -1;
  triangleCount = 0;
  const int64_t bytes = computeRings();
  // A face tessellated into the ray server is never tested by its box.
  if (!m.staticSubdiv) findBounds(threadIndex);
  return bytes;
}

int64_t SmoothedFace::computeRings() {
  if (rings[0].count() > 0) return 0;
  const TriMeshInfoProvider source(*mesh);
  if (!RingCollector(*mesh, source, nullptr, meshIndex, isQuad ? 4 : 3).collect(rings, gaps)) {
    for (auto& r : rings) r.freeMem();
    return 0;
  }
  return ringBytes(rings);
}

FaceChannels::FaceChannels(int count, int points)
    : count(count), points(points), built(new std::atomic<unsigned char>[size_t(count)]),
      grids(new std::unique_ptr<GridUVW[]>[size_t(count)]), rings(new CornerRing[size_t(4 * count)]),
      gaps(new int[size_t(4 * count)]) {
  valid.setSize(count);
  valid.setAll();
  for (int c = 0; c < count; c++) {
    built[size_t(c)].store(0, std::memory_order_relaxed);
    grids[size_t(c)].reset(new GridUVW[size_t(points)]);
  }
  for (int k = 0; k < 4 * count; k++) gaps[size_t(k)] = -1;
}

int64_t FaceChannels::byteSize() const {
  int64_t n = int64_t(sizeof(FaceChannels)) + valid.byteSize() + count * int64_t(sizeof(std::atomic<unsigned char>));
  n += int64_t(count) * (int64_t(sizeof(std::unique_ptr<GridUVW[]>)) + int64_t(points) * int64_t(sizeof(GridUVW)));
  n += 4 * int64_t(count) * int64_t(sizeof(CornerRing) + sizeof(int));
  return n + ringBytes(rings.get(), 4 * count);
}

int64_t SmoothedFace::computeChannelRings() {
  if (channels || mesh->numChannels <= 0) return 0;
  channels = std::make_unique<FaceChannels>(mesh->numChannels, gridPointCount());
  for (int c = 0; c < channels->count; c++) {
    const MeshInfoProvider* provider =
        size_t(c) < mesh->channelProviders.size() ? mesh->channelProviders[size_t(c)].get() : nullptr;
    const BitArray* seams = mesh->channelSeams ? &mesh->channelSeams[size_t(c)] : nullptr;
    CornerRing* rings = &channels->rings[size_t(4 * c)];
    if (!provider ||
        !RingCollector(*mesh, *provider, seams, meshIndex, isQuad ? 4 : 3).collect(rings, &channels->gaps[size_t(4 * c)]))
      channels->valid.clear(c);
  }
  return channels->byteSize();
}

bool SmoothedFace::channelReady(int c) {
  FaceChannels* ch = channels.get();
  if (!ch || c < 0 || c >= ch->count || !ch->valid.get(c)) return false;
  if (ch->built[size_t(c)].load(std::memory_order_acquire)) return true;
  CriticalSectionGuard guard(ch->buildLock);
  if (!ch->built[size_t(c)].load(std::memory_order_relaxed)) {
    buildChannel(c);
    ch->builds.fetch_add(1, std::memory_order_relaxed);
    ch->built[size_t(c)].store(1, std::memory_order_release);
  }
  return true;
}

void SmoothedFace::buildChannel(int c) {
  const BitArray* seams = mesh->channelSeams ? &mesh->channelSeams[size_t(c)] : nullptr;
  std::unique_ptr<SubdivPatchInterface> patch =
      createChannelPatch(*this, *mesh->channelProviders[size_t(c)], &channels->rings[size_t(4 * c)],
                         &channels->gaps[size_t(4 * c)], seams);
  patch->subdivide();
  patch->computeDerivatives();
  UVWFinder finder(this, c);
  patch->forEachGridPoint(finder, false);
}

int64_t SmoothedFace::freeChannelData() {
  if (!channels) return 0;
  const int64_t bytes = channels->byteSize();
  channels.reset();
  return bytes;
}

int64_t SmoothedFace::freeRings() {
  if (rings[0].count() == 0) return 0;
  const int64_t bytes = ringBytes(rings);
  for (auto& r : rings) r.freeMem();
  return bytes;
}

bool SmoothedFace::isTriangleClipped(int t) const {
  if (!hasWaterLevel) return false;
  int c[3];
  gridTriangleCorners(t, c);
  return clippedVertices.get(c[0]) || clippedVertices.get(c[1]) || clippedVertices.get(c[2]);
}

int64_t SmoothedFace::allocGridArrays() {
  const size_t P = size_t(gridPointCount());
  int64_t bytes = 0;
  if (!normals) {
    normals.reset(new Vector[P]());
    bytes += int64_t(P * sizeof(Vector));
  }
  if (!displacement) return bytes;
  if (!originalPoints) {
    originalPoints.reset(new Vector[P]());
    bytes += int64_t(P * sizeof(Vector));
  }
  if (clippedVertices.size() == 0) {
    clippedVertices.setSize(int(P));
    bytes += clippedVertices.byteSize();
  }
  clippedVertices.clearAll();
  return bytes;
}

int64_t SmoothedFace::freeDisplacementData() {
  int64_t bytes = 0;
  if (originalPoints) {
    originalPoints.reset();
    bytes += int64_t(gridPointCount()) * int64_t(sizeof(Vector));
  }
  if (clippedVertices.size() > 0) {
    bytes += clippedVertices.byteSize();
    clippedVertices.freeMem();
  }
  return bytes;
}

std::unique_ptr<SubdivPatchInterface> SmoothedFace::shapedPatch(const MeshInfoProvider& source, int threadIndex) {
  std::unique_ptr<SubdivPatchInterface> patch = createPatch(*this, source);
  patch->subdivide();
  patch->computeDerivatives();
  NormalFinder normalFinder(this);
  patch->forEachGridPoint(normalFinder, false);
  if (displacement) {
    OriginalPointsFinder original(this);
    patch->forEachGridPoint(original, false);
    DisplacementFinder displace(this, threadIndex);
    patch->forEachGridPoint(displace, true);
    patch->blendCoarseEdges();
  }
  return patch;
}

int64_t SmoothedFace::freeNormals() {
  if (!normals) return 0;
  normals.reset();
  return int64_t(gridPointCount()) * int64_t(sizeof(Vector));
}

void SmoothedFace::findBounds(int threadIndex) {
  bounds.init();
  if (rings[0].count() == 0) return;
  const TriMeshInfoProvider source(*mesh);
  StaticBox box;
  StaticBBoxFinder finder(this, box);
  if (displacement) {
    // One full tessellation, whose arrays go again.
    computeChannelRings();
    allocGridArrays();
    shapedPatch(source, threadIndex)->forEachGridPoint(finder, false);
    freeNormals();
    freeChannelData();
    freeDisplacementData();
  } else {
    std::unique_ptr<SubdivPatchInterface> patch = createPatch(*this, source);
    patch->subdivide();
    patch->forEachGridPoint(finder, false);
  }
  if (!box.isEmpty()) bounds = StaticBox(box.pmin + mesh->origin, box.pmax + mesh->origin);
}

int64_t SmoothedFace::tessellate(Raycaster* raycaster, RayServerInterface* rayServer, int threadIndex) {
  int64_t bytes = computeRings();
  if (rings[0].count() == 0) return bytes;
  bytes += computeChannelRings();
  bytes += allocGridArrays();
  const TriMeshInfoProvider source(*mesh);
  std::unique_ptr<SubdivPatchInterface> patch = shapedPatch(source, threadIndex);
  if (firstTriangleId == -1) {
    const int n = gridTriangleCount();
    firstTriangleId = mesh->staticSubdiv && rayServer ? rayServer->reserveIds(n) : raycaster ? raycaster->reserveIds(n)
                                                                                            : 0;
  }
  GeometryFinder geometry(this, rayServer);
  patch->forEachTriangle(geometry);
  if (!mesh->staticSubdiv && raycaster)
    for (GenericPrimitive* t = triangles.head; t; t = PrimitiveList::nextOf(t))
      raycaster->registerPrimitive(threadIndex, t, this, t->id);
  if (!mesh->staticSubdiv) bytes += int64_t(triangleCount) * int64_t(sizeof(StaticTriangle));
  return bytes;
}

int SmoothedFace::collapseChildren(Raycaster* raycaster, int threadIndex) {
  if (raycaster)
    for (GenericPrimitive* t = triangles.head; t; t = PrimitiveList::nextOf(t))
      raycaster->unregisterPrimitive(threadIndex, t);
  triangles.freeAll();
  int64_t bytes = int64_t(triangleCount) * int64_t(sizeof(StaticTriangle));
  triangleCount = 0;
  bytes += freeNormals();
  bytes += freeDisplacementData();
  bytes += freeChannelData();
  bytes += freeRings();
  return int(bytes);
}

void SmoothedFace::split(int axis, float position, StaticBox& below, StaticBox& above) {
  below = above = bounds;
  if (axis < 0 || axis > 2) return;
  (&below.pmax.x)[axis] = position;
  (&above.pmin.x)[axis] = position;
}

Vector* SmoothedFace::getGNormal(Vector* result, const RayPacket*, void*, int) {
  (void)result;
  notImplemented();
}

Vector SmoothedFace::hitUVW(int triangleId, const float coords[3]) const {
  const int t = triangleId - firstTriangleId;
  if (t < 0 || t >= gridTriangleCount()) return Vector(1, 0, 0);
  Vector corners[3];
  if (isQuad)
    quadTriangleUVW(level, t, corners);
  else
    triTriangleUVW(level, t, corners);
  return corners[0] * coords[0] + corners[1] * coords[1] + corners[2] * coords[2];
}

FaceHitMapping SmoothedFace::mapToMesh(const Vector& uvw) const {
  const float u = std::clamp(uvw.y, 0.0f, 1.0f), v = std::clamp(uvw.z, 0.0f, 1.0f);
  FaceHitMapping out;
  if (!isQuad) {
    out.keptFace = meshIndex;
    out.bary = Vector(1 - u - v, u, v);
    return out;
  }
  const SubdivMeshEdge& e = mesh->edges[size_t(meshIndex)];
  float w[3];
  if (u + v > 1) {
    out.keptFace = e.face[0];
    const int l = e.local[0];
    w[l] = 1 - u;
    w[(l + 1) % 3] = 1 - v;
    w[(l + 2) % 3] = u + v - 1;
  } else {
    out.keptFace = e.face[1];
    const int l = e.local[1];
    w[l] = u;
    w[(l + 1) % 3] = v;
    w[(l + 2) % 3] = 1 - u - v;
  }
  out.bary = Vector(w[0], w[1], w[2]);
  return out;
}

FaceHitMapping SmoothedFace::mapHit(int triangleId, const float coords[3]) const {
  return mapToMesh(hitUVW(triangleId, coords));
}

}  // namespace TUtils
