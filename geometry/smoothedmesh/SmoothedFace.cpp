/*
 * Turns one smoothed triangle or quad into bounds, grid triangles and answers about hits on them.
 * setUp must come first: it fixes the shape, level and mesh that the other methods read, and
 * collects the rings a patch is built from. tessellate then gathers rings, channels and grid
 * arrays, runs the patch and registers the triangles, and releaseTessellation undoes this so that
 * the face can be tessellated again. The methods that take or give back the face's arrays report
 * the bytes involved. Map channels are refined on first request, under a lock.
 */
#include "geometry/smoothedmesh/SmoothedFace.h"

#include "framework/MovingTriangle.h"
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

// A channel's patch: uvw paired with the mesh positions.
std::unique_ptr<SubdivPatchInterface> createChannelPatch(const SmoothedFaceGrid& f, const MeshInfoProvider& source,
                                                         const CornerRing* rings, const int* gaps,
                                                         const BitArray* seams) {
  const Vector* positions = f.mesh->vertices.data();
  if (f.isQuad)
    return std::make_unique<QuadSubdivPatch<VectorPair>>(source, f.sideLevels, f.vertexLevels, rings, gaps,
                                                         positions, seams);
  return std::make_unique<TriSubdivPatch<VectorPair>>(source, f.sideLevels, f.vertexLevels, rings, gaps, positions,
                                                       seams);
}

// The bytes of one generated triangle: a StaticTriangle for one sample, a
// MovingTriangle for two.
int64_t triangleBytes(int samples) {
  return samples == 2 ? int64_t(sizeof(MovingTriangle)) : int64_t(sizeof(StaticTriangle));
}

int64_t ringBytes(const CornerRing* rings, int count = 4) {
  int64_t n = 0;
  for (int k = 0; k < count; k++) n += int64_t(rings[k].getCapacity()) * int64_t(sizeof(RingEntry));
  return n;
}

}  // namespace

SmoothedFaceGrid::~SmoothedFaceGrid() {
  // A face still expanded when its mesh goes hands its triangles back too.
  triangles.freeAll();
}

std::unique_ptr<SubdivPatchInterface> SmoothedFaceGrid::createPatch(const MeshInfoProvider& source) const {
  const BitArray* mask = mesh->vertexFlags.size() ? &mesh->vertexFlags : nullptr;
  // A moving face refines both ends of its segment at once.
  if (samples == 2) {
    // A mesh without end positions pairs each vertex with itself, so a two-sample face stands
    // still.
    const Vector* ends = mesh->hasEndVertices() ? mesh->endVertices.data() : mesh->vertices.data();
    if (isQuad)
      return std::make_unique<QuadSubdivPatch<VectorPair>>(source, sideLevels, vertexLevels, rings, gaps, ends, mask);
    return std::make_unique<TriSubdivPatch<VectorPair>>(source, sideLevels, vertexLevels, rings, gaps, ends, mask);
  }
  if (isQuad)
    return std::make_unique<QuadSubdivPatch<Vector>>(source, sideLevels, vertexLevels, rings, gaps, nullptr, mask);
  return std::make_unique<TriSubdivPatch<Vector>>(source, sideLevels, vertexLevels, rings, gaps, nullptr, mask);
}

int SmoothedFaceGrid::gridPointCount() const { return isQuad ? quadPointCount(level) : triPointCount(level); }
int SmoothedFaceGrid::gridTriangleCount() const { return isQuad ? quadTriangleCount(level) : triTriangleCount(level); }
void SmoothedFaceGrid::gridTriangleCorners(int t, int out[3]) const {
  if (isQuad)
    quadTriangleVertices(level, t, out);
  else
    triTriangleVertices(level, t, out);
}

int64_t SmoothedFaceGrid::setUp(bool quad, const int* levels, const SubdivMesh& m, const int* vLevels, int index,
                                StaticSmoothedDisplacementFunc* displace, int threadIndex, int id, float time0,
                                float time1) {
  displacement = displace;
  // Without a displacement this is 0, which keeps isTriangleClipped away from clippedVertices, an
  // array allocGridArrays sizes for displaced faces alone.
  hasWaterLevel = displace && displace->getWaterLevel(threadIndex) > noWaterLevel ? 1 : 0;
  isQuad = quad ? 1 : 0;
  mesh = &m;
  vertexLevels = vLevels;
  meshIndex = index;
  faceId = id;
  timeStart = time0;
  timeEnd = time1;
  // The grid takes the finest side's level: sides at 2, 3 and 1 give level 3, a grid of 64
  // triangles for a triangle face.
  level = 0;
  for (int k = 0; k < (quad ? 4 : 3); k++) {
    sideLevels[k] = levels[k];
    level = std::max(level, levels[k]);
  }
  // -1 means that no ids are reserved yet; tessellate reserves them once.
  firstTriangleId = -1;
  triangleCount = 0;
  return computeRings();
}

int64_t SmoothedFaceGrid::computeRings() {
  // Rings still held are kept and add no bytes. After a degenerate face fails, the count stays 0,
  // which callers test to skip the face.
  if (rings[0].count() > 0) return 0;
  const TriMeshInfoProvider source(*mesh);
  if (!RingCollector(*mesh, source, nullptr, meshIndex, isQuad ? 4 : 3).collect(rings, gaps)) {
    for (auto& r : rings) r.freeMem();
    return 0;
  }
  return ringBytes(rings);
}

// Each channel gets four ring and gap slots, so channel c starts at 4 * c whether the face is a
// triangle or a quad. The grids are allocated here at full size, before any channel is refined, so
// byteSize already covers them.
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

int64_t SmoothedFaceGrid::computeChannelRings() {
  // This must precede channelReady, which answers false while channels is null.
  if (channels || mesh->numChannels <= 0) return 0;
  channels = std::make_unique<FaceChannels>(mesh->numChannels, gridPointCount());
  for (int c = 0; c < channels->count; c++) {
    const MeshInfoProvider* provider =
        size_t(c) < mesh->channelProviders.size() ? mesh->channelProviders[size_t(c)].get() : nullptr;
    const BitArray* seams = mesh->channelSeams ? &mesh->channelSeams[size_t(c)] : nullptr;
    CornerRing* rings = &channels->rings[size_t(4 * c)];
    // A channel with no provider, or whose uvw face is degenerate, is marked invalid without
    // affecting the others.
    if (!provider ||
        !RingCollector(*mesh, *provider, seams, meshIndex, isQuad ? 4 : 3).collect(rings, &channels->gaps[size_t(4 * c)]))
      channels->valid.clear(c);
  }
  return channels->byteSize();
}

bool SmoothedFaceGrid::channelReady(int c) {
  FaceChannels* ch = channels.get();
  if (!ch || c < 0 || c >= ch->count || !ch->valid.get(c)) return false;
  // The acquire load pairs with the release store below: a thread that reads 1 also sees the
  // finished grid, without taking the lock.
  if (ch->built[size_t(c)].load(std::memory_order_acquire)) return true;
  CriticalSectionGuard guard(ch->buildLock);
  // Another thread may have built the channel while this one waited; the lock already orders this
  // read, so relaxed is enough.
  if (!ch->built[size_t(c)].load(std::memory_order_relaxed)) {
    buildChannel(c);
    ch->builds.fetch_add(1, std::memory_order_relaxed);
    ch->built[size_t(c)].store(1, std::memory_order_release);
  }
  return true;
}

void SmoothedFaceGrid::buildChannel(int c) {
  const BitArray* seams = mesh->channelSeams ? &mesh->channelSeams[size_t(c)] : nullptr;
  std::unique_ptr<SubdivPatchInterface> patch =
      createChannelPatch(*this, *mesh->channelProviders[size_t(c)], &channels->rings[size_t(4 * c)],
                         &channels->gaps[size_t(4 * c)], seams);
  patch->subdivide();
  patch->computeDerivatives();
  UVWFinder finder(this, c);
  patch->forEachGridPoint(finder, false);
}

int64_t SmoothedFaceGrid::freeChannelData() {
  if (!channels) return 0;
  const int64_t bytes = channels->byteSize();
  channels.reset();
  return bytes;
}

int64_t SmoothedFaceGrid::freeRings() {
  if (rings[0].count() == 0) return 0;
  const int64_t bytes = ringBytes(rings);
  for (auto& r : rings) r.freeMem();
  return bytes;
}

bool SmoothedFaceGrid::isTriangleClipped(int t) const {
  if (!hasWaterLevel) return false;
  int c[3];
  gridTriangleCorners(t, c);
  // One clipped corner is enough to count the whole triangle as clipped.
  return clippedVertices.get(c[0]) || clippedVertices.get(c[1]) || clippedVertices.get(c[2]);
}

int64_t SmoothedFaceGrid::allocGridArrays() {
  // A moving face keeps both samples in one array, the start values before the end values: a quad
  // at level 2 has 25 points, so P is 50.
  const size_t P = size_t(gridPointCount()) * size_t(samples);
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
  // The array may be reused from an earlier pass, so its old flags are cleared.
  clippedVertices.clearAll();
  return bytes;
}

int64_t SmoothedFaceGrid::freeDisplacementData() {
  int64_t bytes = 0;
  if (originalPoints) {
    originalPoints.reset();
    bytes += int64_t(gridPointCount()) * samples * int64_t(sizeof(Vector));
  }
  if (clippedVertices.size() > 0) {
    bytes += clippedVertices.byteSize();
    clippedVertices.freeMem();
  }
  return bytes;
}

std::unique_ptr<SubdivPatchInterface> SmoothedFaceGrid::shapedPatch(const MeshInfoProvider& source, int threadIndex) {
  std::unique_ptr<SubdivPatchInterface> patch = createPatch(source);
  patch->subdivide();
  patch->computeDerivatives();
  // The order matters because displacement moves the points in place. Normals and original points
  // are visited while the surface is still smooth; the displacement visitor asks for uvw, hence
  // true; blendCoarseEdges then works on the displaced points.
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

int64_t SmoothedFaceGrid::freeNormals() {
  if (!normals) return 0;
  normals.reset();
  return int64_t(gridPointCount()) * samples * int64_t(sizeof(Vector));
}

void SmoothedFaceGrid::visitBoundsGrid(VertexCallback& finder, int threadIndex) {
  // With no rings the finder gets no points, so the caller's box stays empty.
  if (rings[0].count() == 0) return;
  const TriMeshInfoProvider source(*mesh);
  if (displacement) {
    // One full tessellation, whose arrays go again.
    computeChannelRings();
    // The byte counts are ignored because these arrays and the channels are freed again below; the
    // rings stay for tessellate.
    allocGridArrays();
    shapedPatch(source, threadIndex)->forEachGridPoint(finder, false);
    freeNormals();
    freeChannelData();
    freeDisplacementData();
  } else {
    std::unique_ptr<SubdivPatchInterface> patch = createPatch(source);
    patch->subdivide();
    patch->forEachGridPoint(finder, false);
  }
}

int64_t SmoothedFaceGrid::tessellate(Raycaster* raycaster, RayServerInterface* rayServer, int threadIndex) {
  int64_t bytes = computeRings();
  if (rings[0].count() == 0) return bytes;
  bytes += computeChannelRings();
  bytes += allocGridArrays();
  const TriMeshInfoProvider source(*mesh);
  std::unique_ptr<SubdivPatchInterface> patch = shapedPatch(source, threadIndex);
  // The block covers the full grid, because hitUVW takes id minus firstTriangleId as the grid
  // triangle's number. It survives releaseTessellation, so a face tessellated again keeps its ids.
  // A static face takes ids from the ray server when there is one, otherwise from the raycaster.
  if (firstTriangleId == -1) {
    const int n = gridTriangleCount();
    firstTriangleId = mesh->staticSubdiv && rayServer ? rayServer->reserveIds(n) : raycaster ? raycaster->reserveIds(n)
                                                                                            : 0;
  }
  GeometryFinder geometry(this, rayServer);
  patch->forEachTriangle(geometry);
  if (!mesh->staticSubdiv && raycaster)
    for (GenericPrimitive* t = triangles.head; t; t = PrimitiveList::nextOf(t))
      raycaster->registerPrimitive(threadIndex, t, self, t->id);
  if (!mesh->staticSubdiv) bytes += int64_t(triangleCount) * triangleBytes(samples);
  return bytes;
}

int64_t SmoothedFaceGrid::releaseTessellation(Raycaster* raycaster, int threadIndex) {
  // The raycaster must let go of each primitive before freeAll destroys it.
  if (raycaster)
    for (GenericPrimitive* t = triangles.head; t; t = PrimitiveList::nextOf(t))
      raycaster->unregisterPrimitive(threadIndex, t);
  triangles.freeAll();
  int64_t bytes = int64_t(triangleCount) * triangleBytes(samples);
  triangleCount = 0;
  bytes += freeNormals();
  bytes += freeDisplacementData();
  bytes += freeChannelData();
  bytes += freeRings();
  return bytes;
}

Vector SmoothedFaceGrid::hitUVW(int triangleId, const float coords[3]) const {
  const int t = triangleId - firstTriangleId;
  if (t < 0 || t >= gridTriangleCount()) return Vector(1, 0, 0);
  Vector corners[3];
  if (isQuad)
    quadTriangleUVW(level, t, corners);
  else
    triTriangleUVW(level, t, corners);
  // At level 1, triangle 0 of a triangle face has corners (1, 0, 0), (0.5, 0.5, 0) and (0.5, 0,
  // 0.5); coords 0.5, 0.25, 0.25 give (0.75, 0.125, 0.125).
  return corners[0] * coords[0] + corners[1] * coords[1] + corners[2] * coords[2];
}

FaceHitMapping SmoothedFaceGrid::mapToMesh(const Vector& uvw) const {
  const float u = std::clamp(uvw.y, 0.0f, 1.0f), v = std::clamp(uvw.z, 0.0f, 1.0f);
  FaceHitMapping out;
  if (!isQuad) {
    out.keptFace = meshIndex;
    // The first weight is rebuilt from u and v so that the three sum to 1 whatever uvw.x holds.
    out.bary = Vector(1 - u - v, u, v);
    return out;
  }
  const SubdivMeshEdge& e = mesh->edges[size_t(meshIndex)];
  float w[3];
  // The hidden edge is the line u + v = 1, and each half of the quad belongs to one mesh triangle.
  // For u = 0.75 and v = 0.5 the hit lies in face[0] with weights 0.25, 0.5 and 0.25 from corner l
  // onwards. On the line itself the apex weight is 0 in both branches.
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

FaceHitMapping SmoothedFaceGrid::mapHit(int triangleId, const float coords[3]) const {
  return mapToMesh(hitUVW(triangleId, coords));
}

Vector SmoothedFaceGrid::gridAt(const Vector* values, int i, float f) const {
  if (samples == 1) return values[i];
  // The end values follow the start values: with 6 points, the end value of point 2 is at index 8.
  return values[i] * (1 - f) + values[gridPointCount() + i] * f;
}

float SmoothedFaceGrid::segmentFraction(double time) const {
  // The negated test also catches an empty segment and NaN times. For a segment from 1 to 3, time
  // 1.5 gives 0.25 and time 4 gives 1.5.
  if (samples == 1 || !(timeEnd > timeStart)) return 0;
  // A time outside the segment extrapolates its motion.
  const float f = float((time - timeStart) / (timeEnd - timeStart));
  return std::isfinite(f) ? f : 0.0f;
}

namespace {

// The face's box from one tessellation's grid (relative to the mesh's
// origin), moved to the origin.
void findBounds(SmoothedFace& f, int threadIndex) {
  f.bounds.init();
  StaticBox box;
  StaticBBoxFinder finder(&f, box);
  f.visitBoundsGrid(finder, threadIndex);
  // An empty box is not shifted, so bounds keeps its initial empty state.
  if (!box.isEmpty()) f.bounds = StaticBox(box.pmin + f.mesh->origin, box.pmax + f.mesh->origin);
}

void findBounds(MovingSmoothedFace& f, int threadIndex) {
  f.bounds.setEmpty();
  MovingBox box;
  MovingBBoxFinder finder(&f, box);
  f.visitBoundsGrid(finder, threadIndex);
  if (box.isEmpty()) return;
  box.setTimes(f.timeStart, f.timeEnd);
  // Only the position box is shifted: adding a constant origin changes no motion.
  box.pbox = StaticBox(box.pbox.pmin + f.mesh->origin, box.pbox.pmax + f.mesh->origin);
  f.bounds = box;
}

}  // namespace

template <class Motion>
int64_t BasicSmoothedFace<Motion>::init(bool quad, const int* levels, const SubdivMesh& m, const int* vLevels,
                                        int index, StaticSmoothedDisplacementFunc* displace, int threadIndex,
                                        GeometryGenerator* parent, int id, float time0, float time1) {
  this->owner = parent;
  // setUp comes before findBounds, which needs the level and rings. Only the rings count in the
  // result, as the bounds pass frees its other arrays.
  const int64_t bytes = setUp(quad, levels, m, vLevels, index, displace, threadIndex, id, time0, time1);
  // A face tessellated into the ray server is never tested by its box.
  if (!m.staticSubdiv) findBounds(*this, threadIndex);
  return bytes;
}

template <class Motion>
Vector* BasicSmoothedFace<Motion>::getGNormal(Vector* result, const RayPacket*, void*, int) {
  (void)result;
  notImplemented();
}

template <class Motion>
Vector* BasicSmoothedFace<Motion>::getNormal(Vector* result, const RayRecord& ray) {
  // The generated triangle's id is what leads back to the grid; without a hit the normal is zero.
  const GenericPrimitive* hit = ray.hit.primitive;
  *result = hit ? smoothNormalAt(hit->id, ray.hit.coords, ray.time, int(ray.threadIndex)) : Vector(0, 0, 0);
  return result;
}

template <class Motion>
Vector* BasicSmoothedFace<Motion>::getNormalBunch(Vector* result, const RayPacket& rays, const RayPacketHits& hits,
                                                  int lane, int threadIndex) {
  const RayPacketHit& h = hits.lanes[lane];
  *result = h.primitive ? smoothNormalAt(h.primitive->id, h.coords, rays.lanes[lane].time, threadIndex)
                        : Vector(0, 0, 0);
  return result;
}

// The member templates are defined in this source, so other sources can link against these two
// motions alone.
template class BasicSmoothedFace<StaticMotion>;
template class BasicSmoothedFace<MovingMotion>;

}  // namespace TUtils
