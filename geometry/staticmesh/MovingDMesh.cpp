/*
 * Serves rays against one motion segment of a moving mesh without handing its triangles to the ray
 * server. The constructor takes the compiled-mesh pair for the segment's two sample times and
 * builds its motion box; registration then offers the on-demand primitive. For a ray, the tree
 * primitive turns the time into a blend weight, inverts the node transform blended at that weight
 * and intersects the pair's tree in object space. Hit set-up derives the same weight again from
 * the hit time and blends both ends in world space, so everything depends on localTime.
 */
#include "geometry/staticmesh/MovingDMesh.h"

#include "geometry/staticmesh/DefMeshInfo.h"
#include "framework/MeshHitRecord.h"
#include "geometry/staticmesh/MeshInfoInterface.h"
#include "geometry/staticmesh/MeshInfoTime.h"
#include "geometry/staticmesh/MeshInstance.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRayPacket.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// An inversion can succeed and still overflow to infinity or give NaN for a nearly flat matrix, so
// every element is tested.
bool finite(const Matrix& m) {
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

// The world-to-object transform of the segment's node transform blended at
// a: matrix inverse and the offset to subtract first. False when the blend
// cannot be inverted.
bool blendedInverse(const MovingDMesh& mesh, float a, Matrix& inverse, TracePoint& offset) {
  const TraceTransform& T0 = mesh.instance->sampleTransforms[mesh.segment];
  const TraceTransform& T1 = mesh.instance->sampleTransforms[mesh.segment + 1];
  Matrix m;
  for (int c = 0; c < 3; c++) m[c] = T0.m[c] * (1 - a) + T1.m[c] * a;
  // The offset is blended in double, unlike the matrix, so a node far from the world origin does
  // not lose position to float rounding.
  const double b = a;
  offset = TracePoint((1 - b) * T0.offs.x + b * T1.offs.x, (1 - b) * T0.offs.y + b * T1.offs.y,
                      (1 - b) * T0.offs.z + b * T1.offs.z);
  // On false the outputs may already be written and must not be used.
  if (!m.tryInverse(inverse) || !finite(inverse)) return false;
  return true;
}

MeshRayRecord movingObjectRay(const double o[3], const Vector& d, double nearEnd, double farEnd, int64_t skip,
                              const Matrix& inverse, const TracePoint& offset) {
  // The offset here is that of the forward transform, so it comes off before the matrix is
  // applied. With offset (10, 0, 0) and an identity inverse, a world origin of (12, 0, 0) becomes
  // (2, 0, 0).
  const double rel[3] = {o[0] - offset.x, o[1] - offset.y, o[2] - offset.z};
  MeshRayRecord r;
  for (int a = 0; a < 3; a++)
    r.origin[a] = double(inverse[0][a]) * rel[0] + double(inverse[1][a]) * rel[1] + double(inverse[2][a]) * rel[2];
  // The direction is not normalised again. A distance along the ray therefore means the same in
  // world and object space, and the near and far ends can be passed on unchanged.
  r.direction = inverse * d;
  r.tmin = nearEnd;
  r.tmax = farEnd;
  r.skipId = skip;
  return r;
}

}  // namespace

// ---- the tree primitive ----------------------------------------------------

bool MovingDMeshTreePrimitive::treeReady() const { return owner && owner->pair; }

// Leaves r untouched when it returns false, either because the time is outside the segment or
// because the blend has no inverse. Reads owner unchecked, so treeReady must hold first.
bool MovingDMeshTreePrimitive::objectRay(const double o[3], const Vector& d, float time, double nearEnd,
                                         double farEnd, int64_t skip, MeshRayRecord& r, float& blend) const {
  if (!owner->localTime(time, blend)) return false;
  Matrix inverse;
  TracePoint offset;
  if (!blendedInverse(*owner, blend, inverse, offset)) return false;
  r = movingObjectRay(o, d, nearEnd, farEnd, skip, inverse, offset);
  return true;
}

// The weight must be the one objectRay produced for this ray, so that the vertices and the node
// transform are taken at the same moment.
bool MovingDMeshTreePrimitive::intersectTree(MeshRayRecord& r, float blend) const {
  return owner->pair->intersect(r, id, blend);
}

int MovingDMeshTreePrimitive::setupHit(const RayRecord& hit, IntersectionData& info) {
  MeshInstance* inst = owner ? owner->instance : nullptr;
  if (!inst || hit.hit.primitive != this || !inst->sampleMeshes || !inst->segmentEndMeshes) return 0;
  const int k = owner->segment;
  auto* start = static_cast<DefMeshInfo*>(inst->sampleMeshes[k]);
  auto* end = static_cast<DefMeshInfo*>(inst->segmentEndMeshes[k]);
  // The first extra word carries the face index. It is checked as 64 bits before it is narrowed to
  // int, so an oversized value cannot wrap into a valid face.
  const int64_t word = int64_t(hit.hit.extra[0]);
  if (!start || !end || word < 0 || word >= start->getNumFaces()) return 0;
  const int face = int(word);
  // The end mesh can have bad vertices where the start mesh has good ones, so the face must be
  // valid in both.
  if (!start->isFaceValid(face) || !end->isFaceValid(face)) return 0;
  float a;
  if (!owner->localTime(hit.time, a)) return 0;
  // The base record is filled before the normals, which read info.bary.
  fillMeshHitBase(hit, info, getShadeData(hit), &owner->shadeInstance, getShadeDataBase(hit), inst->registration);
  const Matrix& N0 = inst->normalMatrices[k];
  const Matrix& N1 = inst->normalMatrices[k + 1];
  // Each normal goes through the normal matrix of its own sample before blending: a = 0.25 takes
  // 0.75 of the start and 0.25 of the end. The result is not rescaled to unit length.
  info.gnormal = (N0 * start->getGeometricNormal(face)) * (1 - a) + (N1 * end->getGeometricNormal(face)) * a;
  info.normal = (N0 * start->getNormal(face, info.bary)) * (1 - a) + (N1 * end->getNormal(face, info.bary)) * a;
  info.faceIndex = face;
  const TraceTransform& T0 = inst->sampleTransforms[k];
  const TraceTransform& T1 = inst->sampleTransforms[k + 1];
  const int* f0 = start->getFaces() + 3 * face;
  const int* f1 = end->getFaces() + 3 * face;
  Vector c[3];
  for (int i = 0; i < 3; i++)
    c[i] = place(T0, start->getVertices()[f0[i]]) * (1 - a) + place(T1, end->getVertices()[f1[i]]) * a;
  info.p0 = c[0];
  info.e1 = c[1] - c[0];
  info.e2 = c[2] - c[0];
  return 1;
}

void MovingDMeshTreePrimitive::getBBox(MovingBox& box) const { box = owner ? owner->bounds : MovingBox(); }

// Cuts the box at position on one plane. The value packs the box and the axis: value / 4 picks
// pbox (0) or vbox (1), value % 4 the axis, so 6 cuts vbox on z. Values such as 3, 8 or a negative
// one name no plane, and both halves then stay the whole box.
void MovingDMeshTreePrimitive::split(int value, float position, MovingBox& left, MovingBox& right) {
  getBBox(left);
  getBBox(right);
  const int which = value / 4, axis = value % 4;
  if (value < 0 || which > 1 || axis > 2) return;
  StaticBox& l = which ? left.vbox : left.pbox;
  StaticBox& r = which ? right.vbox : right.pbox;
  l.pmax[axis] = position;
  r.pmin[axis] = position;
}

// ---- the top primitive -----------------------------------------------------

bool MovingDMeshPrimitive::hasOwnerTree() { return owner && owner->pair; }
// Dereferences owner and pair unchecked, so hasOwnerTree must have answered true. The same holds
// for the release, which gives back one acquired use.
int64_t MovingDMeshPrimitive::acquireOwnerTree() { return owner->pair->acquireTree(owner->threadManager); }
int64_t MovingDMeshPrimitive::releaseOwnerTree() { return owner->pair->releaseTree(); }

// ---- the dynamic mesh ------------------------------------------------------

MovingDMesh::MovingDMesh(TeskRenderer* renderer, MeshInstance* instance, GeomMeshInterface* geomMesh, int k,
                         BaseMeshShadeData<1>* shadeData)
    : geomMesh(geomMesh), segment(k), instance(instance), shadeData(shadeData), shadeInstance(k, instance) {
  const int n = instance->sampleCount;
  const double* times = instance->sampleTimes;
  // A segment without two samples keeps a null pair and u0 = u1 = 0, so localTime and boundsUsable
  // both refuse it.
  if (!times || k < 0 || k + 1 >= n) return;
  if (geomMesh) pair = geomMesh->getMovingMeshInfo(times[k], times[k + 1]);
  threadManager = renderer ? renderer->getSequenceData().threadManager : nullptr;
  const double span = times[n - 1] - times[0];
  // Sample times 10, 12 and 20 give segment 0 the range 0 to 0.2 and segment 1 the range 0.2 to 1.
  // If all samples share one time, both ends stay 0 and no ray time matches.
  if (span > 0) {
    u0 = float((times[k] - times[0]) / span);
    u1 = float((times[k + 1] - times[0]) / span);
  }
  lastSegment = k + 2 == n;
  if (pair && pair->getFirstInfo())
    pair->getFirstInfo()->getMovingBounds(bounds, pair->getTopologyInfo(), instance->sampleTransforms[k],
                                          instance->sampleTransforms[k + 1], u0, u1);
  raySrv = renderer ? renderer->getSequenceData().rayServer : nullptr;
}

MovingDMesh::~MovingDMesh() {
  if (pair && geomMesh) geomMesh->releaseMovingMeshInfo(pair);
}

// The same segment boundaries as the motion box: a time on a boundary
// belongs to the later segment, except the end of the last one.
bool MovingDMesh::localTime(float time, float& a) const {
  // The comparisons are written so that NaN fails them. The first also rules out a zero-length
  // segment, which keeps the division below from dividing by zero.
  if (!(u0 < u1)) return false;
  if (!(time >= u0) || !(time < u1 || (lastSegment && time == u1))) return false;
  // For a segment from 0.2 to 1, time 0.6 gives a = 0.5.
  a = (time - u0) / (u1 - u0);
  return true;
}

// Needs a pair, a time range of positive length (NaN times fail the negated test) and at least one
// of the two boxes not empty.
bool MovingDMesh::boundsUsable() const {
  if (!pair || bounds.t0 >= bounds.t1 || !(bounds.t0 < bounds.t1)) return false;
  return !(bounds.pbox.isEmpty() && bounds.vbox.isEmpty());
}

// Links both primitives back to this mesh. It must run before registration, because the primitives
// reach the box, the pair and the instance through owner.
void MovingDMesh::commonSetUp() {
  primitive.owner = primitive.tree.owner = this;
  primitive.segment = primitive.tree.segment = segment;
  primitive.treeId = -1;
}

void MovingDMesh::registerWithRayServer(TeskRenderer*) {
  commonSetUp();
  if (!raySrv || !boundsUsable()) return;
  // The identifier is drawn after the tests, so an unusable segment takes none.
  const int id = raySrv->newId();
  raySrv->addMovingDynamicPrimitive(&primitive, nullptr, id);
  raySrv->dynamicMovingMeshAdded(instance, segment, bounds);
}

void MovingDMesh::registerWithIdSource(TeskRenderer*, int a, Raycaster* idSource, GeometryGenerator* b, int id) {
  commonSetUp();
  if (idSource && boundsUsable()) idSource->registerPrimitive(a, &primitive, b, id);
}

// Repeats the box test of the registration, so a primitive that was held back there is not
// withdrawn here.
void MovingDMesh::unregister(int a, Raycaster* owner) {
  if (owner && boundsUsable()) owner->unregisterPrimitive(a, &primitive);
}

}  // namespace TUtils
