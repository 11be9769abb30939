#include "geometry/staticmesh/StaticMeshGeomGen.h"

#include "geometry/staticmesh/DefMeshInfo.h"
#include "geometry/staticmesh/MeshInstance.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

StaticMeshGeomGen::StaticMeshGeomGen(MeshInstance* instance, BaseMeshShadeData<0>* shadeData)
    : MeshGeomGen<0>(instance, instance->sampleMeshes ? instance->sampleMeshes[0] : nullptr, 0, shadeData) {}

void StaticMeshGeomGen::emit(TeskRenderer* renderer, RayServerInterface* environmentServer) {
  raySrv = renderer ? renderer->getSequenceData().rayServer : nullptr;
  auto* mesh = static_cast<DefMeshInfo*>(meshInfo);
  if (!raySrv || !mesh) return;
  id = raySrv->newId();
  const int numFaces = mesh->getNumFaces();
  const Vector* vertices = mesh->getVertices();
  const int* faces = mesh->getFaces();
  const TraceTransform& T = instance->sampleTransforms[0];
  // Every face keeps its identifier, also the ones left out.
  firstFaceId = raySrv->reserveIds(numFaces);
  raySrv->staticMeshBegin(meshInfo, instance->sampleTransforms, firstFaceId);
  // A placed copy costs the server an instance record, not its triangles.
  const float still = 0.0f;
  if (instance->sharedGeometry >= 0 && !environmentServer &&
      raySrv->addInstance(this, firstFaceId, instance->sharedGeometry, 1, &T, &still)) {
    raySrv->staticMeshEnd(instance, 0);
    return;
  }
  float corners[9];
  for (int i = 0; i < numFaces; i++) {
    if (!mesh->isFaceValid(i)) continue;
    for (int k = 0; k < 3; k++) {
      const Vector p = place(T, vertices[faces[3 * i + k]]);
      corners[3 * k] = p.x;
      corners[3 * k + 1] = p.y;
      corners[3 * k + 2] = p.z;
    }
    raySrv->addStaticTriangle(this, firstFaceId + i, corners);
    if (environmentServer) environmentServer->addStaticTriangle(this, firstFaceId + i, corners);
  }
  raySrv->staticMeshEnd(instance, 0);
}

int StaticMeshGeomGen::setupHit(const RayRecord& hit, IntersectionData& info) {
  GenericPrimitive* primitive = hit.hit.primitive;
  auto* mesh = static_cast<DefMeshInfo*>(meshInfo);
  if (!primitive || !mesh) return 0;
  // The surface tag, not the record's identifier: a placed copy's hits
  // report the copy's record with the face's own tag.
  const int face = int(hit.hit.surfaceTag) - firstFaceId;
  // Only faces this generator added have a hit record here.
  if (!mesh->isFaceValid(face)) return 0;
  beginHitRecord(hit, info, face);
  info.normal = instance->normalMatrices[0] * mesh->getNormal(face, info.bary);
  const TraceTransform& T = instance->sampleTransforms[0];
  const int* f = mesh->getFaces() + 3 * face;
  const Vector* v = mesh->getVertices();
  const Vector c0 = place(T, v[f[0]]);
  info.p0 = c0;
  info.e1 = place(T, v[f[1]]) - c0;
  info.e2 = place(T, v[f[2]]) - c0;
  return 1;
}

}  // namespace TUtils
