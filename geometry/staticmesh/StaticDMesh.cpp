/*
 * Serves rays against a mesh that does not move, using the compiled mesh's own object-space tree.
 * Set-up reserves the face identifiers and registers one on-demand primitive with the mesh's world
 * box. Once that is expanded, the tree primitive carries each ray through the node's stored
 * inverse transform, intersects the tree and later fills the hit record in world space. Both
 * primitives reach the mesh and the instance through owner, which commonSetUp sets, so it has to
 * precede registration.
 */
#include "geometry/staticmesh/StaticDMesh.h"

#include "geometry/staticmesh/DefMeshInfo.h"
#include "framework/MeshHitRecord.h"
#include "geometry/staticmesh/MeshInstance.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRayPacket.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>

namespace TUtils {

namespace {

MeshRayRecord transformRay(const double o[3], const Vector& d, double nearEnd, double farEnd, int64_t skip,
                           const Matrix& m, const TracePoint& offs) {
  MeshRayRecord r;
  // The matrix and offset already form the inverse transform, so the offset is added after the
  // matrix is applied, in double. Indexing from offs.x relies on x, y and z lying next to each
  // other.
  for (int a = 0; a < 3; a++)
    r.origin[a] = double(m[0][a]) * o[0] + double(m[1][a]) * o[1] + double(m[2][a]) * o[2] + (&offs.x)[a];
  // Left at its transformed length, so that hit distances and the near and far ends need no
  // conversion between the two spaces.
  r.direction = m * d;
  r.tmin = nearEnd;
  r.tmax = farEnd;
  r.skipId = skip;
  return r;
}

}  // namespace

// ---- the tree primitive ----------------------------------------------------

bool StaticDMeshTreePrimitive::treeReady() const { return owner && owner->mesh && owner->instance->inverseTransforms; }

// Always succeeds, as a still mesh has no time range to miss; the time and blend parameters are
// unused. It reads the inverse transform unchecked, so treeReady must hold first.
bool StaticDMeshTreePrimitive::objectRay(const double o[3], const Vector& d, float, double nearEnd, double farEnd,
                                         int64_t skip, MeshRayRecord& r, float&) const {
  const TraceTransform& W = owner->instance->inverseTransforms[0];
  r = transformRay(o, d, nearEnd, farEnd, skip, W.m, W.offs);
  return true;
}

bool StaticDMeshTreePrimitive::intersectTree(MeshRayRecord& r, float) const {
  return owner->mesh->intersect(r, firstFaceId);
}

int StaticDMeshTreePrimitive::setupHit(const RayRecord& hit, IntersectionData& info) {
  DefMeshInfo* mesh = owner ? owner->mesh : nullptr;
  MeshInstance* inst = owner ? owner->instance : nullptr;
  // The face index travels in the first extra word and is range-checked before it is narrowed to
  // int.
  const int64_t word = int64_t(hit.hit.extra[0]);
  if (!mesh || !inst || hit.hit.primitive != this || word < 0 || word >= mesh->getNumFaces()) return 0;
  const int face = int(word);
  if (!mesh->isFaceValid(face)) return 0;
  // Filled before the normals, since the shading normal reads info.bary.
  fillMeshHitBase(hit, info, getShadeData(hit), &owner->shadeInstance, getShadeDataBase(hit), inst->registration);
  const Matrix& N0 = inst->normalMatrices[0];
  info.gnormal = N0 * mesh->getGeometricNormal(face);
  info.normal = N0 * mesh->getNormal(face, info.bary);
  info.faceIndex = face;
  const TraceTransform& T = inst->sampleTransforms[0];
  const int* f = mesh->getFaces() + 3 * face;
  const Vector* v = mesh->getVertices();
  info.p0 = place(T, v[f[0]]);
  // Edges are differences of points, so the transform's offset cancels and only the matrix
  // applies. Subtracting in object space also avoids the rounding that two far-off world positions
  // would bring.
  info.e1 = T.m * (v[f[1]] - v[f[0]]);
  info.e2 = T.m * (v[f[2]] - v[f[0]]);
  return 1;
}

void StaticDMeshTreePrimitive::getBBox(StaticBox& box) const {
  if (owner)
    box = owner->bbox;
  else
    box.init();
}

// Both halves start as the whole box and then share the plane at position. An axis outside 0 to 2
// leaves them uncut.
void StaticDMeshTreePrimitive::split(int axis, float position, StaticBox& left, StaticBox& right) {
  getBBox(left);
  getBBox(right);
  if (axis < 0 || axis > 2) return;
  left.pmax[axis] = position;
  right.pmin[axis] = position;
}

// ---- the top primitive -----------------------------------------------------

bool StaticDMeshPrimitive::hasOwnerTree() { return owner && owner->mesh; }
// Needs hasOwnerTree to have answered true, as owner and mesh are not checked here. Each acquired
// use is matched by one release.
int64_t StaticDMeshPrimitive::acquireOwnerTree() { return owner->mesh->acquireTree(owner->threadManager); }
int64_t StaticDMeshPrimitive::releaseOwnerTree() { return owner->mesh->releaseTree(); }

// ---- the dynamic mesh ------------------------------------------------------

StaticDMesh::StaticDMesh(TeskRenderer* renderer, MeshInstance* instance, BaseMeshShadeData<0>* shadeData)
    : instance(instance), shadeData(shadeData), shadeInstance(0, instance) {
  mesh = instance->sampleMeshes && instance->sampleCount > 0 ? static_cast<DefMeshInfo*>(instance->sampleMeshes[0])
                                                             : nullptr;
  threadManager = renderer ? renderer->getSequenceData().threadManager : nullptr;
  // Without a mesh or transforms the box keeps its default state.
  if (mesh && instance->sampleTransforms) bbox = mesh->getTransformedBBox(instance->sampleTransforms[0]);
  raySrv = renderer ? renderer->getSequenceData().rayServer : nullptr;
}

// Each call reserves a new block of identifiers, so face identifiers taken before a repeated
// registration no longer match. Without a ray server the block starts at 0.
void StaticDMesh::commonSetUp() {
  primitive.owner = primitive.tree.owner = this;
  // Every face keeps its identifier, also when nothing is registered.
  primitive.tree.firstFaceId = raySrv ? raySrv->reserveIds(mesh ? mesh->getNumFaces() : 0) : 0;
  primitive.treeId = -1;
}

void StaticDMesh::registerWithRayServer(TeskRenderer*) {
  commonSetUp();
  // The face identifiers are already reserved at this point; only the primitive's own identifier
  // is saved when there is nothing to register.
  if (!raySrv || !mesh || bbox.isEmpty()) return;
  const int id = raySrv->newId();
  raySrv->addStaticDynamicPrimitive(&primitive, nullptr, id);
  raySrv->dynamicStaticMeshAdded(instance);
}

void StaticDMesh::registerWithIdSource(TeskRenderer*, int a, Raycaster* idSource, GeometryGenerator* b, int id) {
  commonSetUp();
  if (idSource) idSource->registerPrimitive(a, &primitive, b, id);
}

void StaticDMesh::unregister(int a, Raycaster* owner) {
  if (owner) owner->unregisterPrimitive(a, &primitive);
}

// The mesh decides how a face and the start of the block combine; without a mesh it is their plain
// sum, so face 3 in a block from 100 gives 103.
int StaticDMesh::getPrimitiveId(int face) const {
  return mesh ? mesh->makeFaceId(face, primitive.tree.firstFaceId) : face + primitive.tree.firstFaceId;
}

// Expects result.faceIndex to be set already, as DefMeshInfo::invertMapping does, and adds the
// shade data, instance and handle which that mapping does not fill in. Returns the face's
// identifier.
int StaticDMesh::fillHitRecord(IntersectionData& result) const {
  result.shadeData = shadeData ? static_cast<TeskShadeData*>(shadeData) : nullptr;
  result.shadeDataBase = shadeData ? static_cast<DefaultTeskShadeData*>(shadeData) : nullptr;
  // The record takes a non-const pointer, while this method is const.
  result.shadeInstance = const_cast<BaseMeshShadeInstance<0>*>(&shadeInstance);
  result.handle = instance->registration;
  const int id = getPrimitiveId(result.faceIndex);
  // A double holds every int exactly, so the identifier survives the conversion.
  result.hitValue = double(id);
  return id;
}

}  // namespace TUtils
