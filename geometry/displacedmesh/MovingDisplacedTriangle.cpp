/*
 * Displaces a triangle whose corners and normals move in a straight line over time, and splits it
 * into a grid of moving cells on demand. init stores the motion as a value at time 0 plus a
 * velocity and bounds the displaced surface, so it comes first. expandChildren then samples the
 * displacement at times 0 and 1 and fills the vertex arrays before the cells are made;
 * collapseChildren undoes this. The positions pointer doubles as the flag for being expanded.
 */
#include "geometry/displacedmesh/MovingDisplacedTriangle.h"

#include "framework/base/NotImplemented.h"
#include "geometry/displacedmesh/DisplacedNormal.h"
#include "geometry/displacedmesh/DisplacementSampling.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace TUtils {

namespace {

// The comparison includes this value: a water level of exactly -1e10 still gets a mask.
constexpr float movingNoWaterLevel = -1e10f;

// Vertex (i, j) of a grid of resolution n at parameters (s, t), row by row.
template <class Visit>
void forEachMovingVertex(int n, Visit&& visit) {
  // Row i holds n - i + 1 vertices, so n = 2 visits 3 + 2 + 1 = 6 of them. s grows along a row and
  // t from row to row.
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n - i; j++) visit(i, j, double(j) / n, double(i) / n, gridVertexIndex(n, i, j));
}

Vector blend3(const Vector c[3], double s, double t) {
  return c[0] * float(1 - s - t) + c[1] * float(s) + c[2] * float(t);
}

// init and expandChildren both take their resolution from here, so the box is sampled on the grid
// that is built later, unless init finds the displacement flat and lowers the levels.
int movingResolution(const float levels[3]) {
  return std::min(gridCellsPerSide(levels), MovingDisplacedTriangle::maxResolution);
}

}  // namespace

// The cells go before the arrays, the same order as in collapseChildren.
MovingDisplacedTriangle::~MovingDisplacedTriangle() {
  collapseCells(nullptr, 0);
  freeArrays();
}

void MovingDisplacedTriangle::cornersAt(float time, Vector p[3], Vector n[3]) const {
  for (int k = 0; k < 3; k++) {
    p[k] = basePositions[k] + positionVelocities[k] * time;
    n[k] = baseNormals[k] + normalVelocities[k] * time;
  }
}

// The point argument is ignored; the callers pass it only to fit the call. Non-finite components
// fall back on lo and hi, so init must set those before it samples.
Vector MovingDisplacedTriangle::displacement(int thread, float u, float v, const Vector&, float time) const {
  return finiteDisplacement(func->getDisplacement(thread, faceIndex, u, v, 0, time), lo, hi);
}

void MovingDisplacedTriangle::init(MovingDisplacementFunc* f, const float l[3], const Vector p0[3],
                                   const Vector n0[3], const Vector p1[3], const Vector n1[3], float time0,
                                   float time1, int thread, int face, GeometryGenerator* o, int i) {
  func = f;
  owner = o;
  id = i;
  faceIndex = face;
  t0 = time0;
  t1 = time1;
  // Non-finite answers take the instance's clamped bounds when it has them.
  if (auto* bounds = dynamic_cast<StaticDisplacementFunc*>(f)) lo = bounds->getMinBound(), hi = bounds->getMaxBound();
  // For times 2 to 4 and a coordinate going from 10 to 14, the velocity is 2 and the base 10 - 2 *
  // 2 = 6, so cornersAt(2) gives 10 again. A zero span would divide by zero; it gets zero velocity
  // and keeps the first pose.
  const float span = time1 - time0;
  for (int k = 0; k < 3; k++) {
    levels[k] = l[k];
    positionVelocities[k] = span != 0 ? (p1[k] - p0[k]) / span : Vector(0, 0, 0);
    normalVelocities[k] = span != 0 ? (n1[k] - n0[k]) / span : Vector(0, 0, 0);
    basePositions[k] = p0[k] - positionVelocities[k] * time0;
    baseNormals[k] = n0[k] - normalVelocities[k] * time0;
  }
  const int n = movingResolution(levels);
  box = MovingBox();
  Vector P0[3], N0[3], P1[3], N1[3];
  // Sampling at times 0 and 1 makes X1 - X0 a movement per unit of time, the same unit as the
  // corner velocities.
  cornersAt(0, P0, N0);
  cornersAt(1, P1, N1);
  DisplacementRange range;
  forEachMovingVertex(n, [&](int, int, double s, double t, int) {
    const Vector Q0 = blend3(P0, s, t), Q1 = blend3(P1, s, t);
    const Vector D0 = displacement(thread, float(s), float(t), Q0, 0);
    const Vector D1 = displacement(thread, float(s), float(t), Q1, 1);
    range.add(D0);
    range.add(D1);
    const Vector X0 = displacedPoint(Q0, D0, P0[1] - P0[0], P0[2] - P0[0], blend3(N0, s, t));
    const Vector X1 = displacedPoint(Q1, D1, P1[1] - P1[0], P1[2] - P1[0], blend3(N1, s, t));
    box.pbox.addPoint(X0);
    box.vbox.addPoint(X1 - X0);
  });
  box.setTimes(time0, time1);
  // One displacement vector for all samples at both times needs no subdivision, so later expansion
  // works from levels of 1. The box keeps the points already gathered on the finer grid.
  if (range.flat()) levels[0] = levels[1] = levels[2] = 1;
  widenBox(box.pbox);
  widenBox(box.vbox);
  reset();
  corners[0] = Vector(1, 0, 0), corners[1] = Vector(0, 1, 0), corners[2] = Vector(0, 0, 1);
}

// Must mirror the allocation in expandChildren. It depends on res and on mask being set, so it has
// to be called before freeArrays. A grid of 15 vertices needs 15 / 8 + 1 = 2 mask bytes.
int64_t MovingDisplacedTriangle::arrayBytes() const {
  const int64_t t = gridVertexCount(res);
  return 2 * t * int64_t(sizeof(Vector)) + (mask ? t / 8 + 1 : 0);
}

// positions is the start of the single block that also holds the mask and velocities, so one
// delete frees all three. Clearing the pointers marks the triangle as collapsed and lets the
// destructor call this again without harm.
void MovingDisplacedTriangle::freeArrays() {
  ::operator delete(positions);
  positions = velocities = nullptr;
  mask = nullptr;
}

int64_t MovingDisplacedTriangle::expandChildren(Raycaster* target, int thread) {
  if (positions) return 0;  // already expanded
  const float water = func->getWaterLevel();
  const int n = movingResolution(levels);
  res = n;
  const int64_t t = gridVertexCount(n);
  const bool masked = water >= movingNoWaterLevel;
  const size_t maskBytes = masked ? size_t(t / 8 + 1) : 0;
  const size_t vectorBytes = size_t(t) * sizeof(Vector);
  char* block = static_cast<char*>(::operator new(2 * vectorBytes + maskBytes));
  positions = reinterpret_cast<Vector*>(block);
  mask = masked ? reinterpret_cast<uint8_t*>(block + vectorBytes) : nullptr;
  velocities = reinterpret_cast<Vector*>(block + vectorBytes + maskBytes);
  if (mask) std::memset(mask, 0, maskBytes);
  // All samples are taken before any vertex is placed, because blendedSample reads other vertices
  // of the grid, including ones visited later.
  std::vector<Vector> at0(static_cast<size_t>(t)), at1(static_cast<size_t>(t));
  Vector P0[3], N0[3], P1[3], N1[3];
  cornersAt(0, P0, N0);
  cornersAt(1, P1, N1);
  forEachMovingVertex(n, [&](int, int, double s, double tt, int k) {
    at0[size_t(k)] = displacement(thread, float(s), float(tt), blend3(P0, s, tt), 0);
    at1[size_t(k)] = displacement(thread, float(s), float(tt), blend3(P1, s, tt), 1);
    // The mask uses the unblended height at time 0. Vertex 10 at or above the water sets bit 2 of
    // byte 1.
    if (mask && at0[size_t(k)].z >= water) mask[k >> 3] |= uint8_t(1u << (k & 7));
  });
  forEachMovingVertex(n, [&](int i, int j, double s, double tt, int k) {
    const Vector X0 = displacedPoint(blend3(P0, s, tt), blendedSample(at0.data(), n, i, j, levels), P0[1] - P0[0],
                                     P0[2] - P0[0], blend3(N0, s, tt));
    const Vector X1 = displacedPoint(blend3(P1, s, tt), blendedSample(at1.data(), n, i, j, levels), P1[1] - P1[0],
                                     P1[2] - P1[0], blend3(N1, s, tt));
    positions[k] = X0;
    velocities[k] = X1 - X0;
  });
  return int64_t(2 * vectorBytes + maskBytes) + expandCells(target, thread);
}

// Returns the bytes given up, arrays plus cells, or 0 when nothing was expanded. The array size is
// read first, while the pointers still tell whether there is a mask.
int64_t MovingDisplacedTriangle::collapseChildren(Raycaster* target, int thread) {
  if (!positions) return 0;
  const int64_t arrays = arrayBytes();
  const int64_t cellBytes = collapseCells(target, thread);
  freeArrays();
  return arrays + cellBytes;
}

// Gives the undisplaced corners at that time; the normals are computed along the way and dropped.
bool MovingDisplacedTriangle::pieceCorners(float time, Vector out[3]) const {
  Vector n[3];
  cornersAt(time, out, n);
  return true;
}

Vector* MovingDisplacedTriangle::getNormal(Vector* result, const RayRecord& ray) {
  *result = getGNormal(ray);
  return result;
}

// Only a cell that belongs to this triangle may answer. A hit with no primitive, or with another
// owner's, yields the zero vector, which callers must not normalise blindly.
Vector MovingDisplacedTriangle::getGNormal(const RayRecord& hit) const {
  return hit.hit.primitive && hit.hit.primitive->owner == this ? hit.hit.primitive->getGNormal(hit) : Vector(0, 0, 0);
}

Vector* MovingDisplacedTriangle::getGNormalEx(Vector*, const RayPacket*, void*, int) { notImplemented(); }

// Corners, texture normal and displacement are all taken at the hit's own time, so the normal
// matches the moving surface where the ray met it. The second and third barycentric weights serve
// as u and v, and the samples pass through the same non-finite guard as the vertices.
Vector MovingDisplacedTriangle::getDisplacedNormal(const RayRecord& hit, float e) const {
  const float time = hit.time;
  Vector V[3], N[3];
  cornersAt(time, V, N);
  const Vector w = getFaceBarycentrics(hit);
  const int thread = int(hit.threadIndex);
  return displacedNormal(V, w, func->getNormal(0, faceIndex, w.y, w.z, time), e,
                         [&](float u, float v, const Vector& P) { return displacement(thread, u, v, P, time); });
}

}  // namespace TUtils
