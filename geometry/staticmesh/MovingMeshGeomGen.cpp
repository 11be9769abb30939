/*
 * Hands one motion segment to the ray server, either as a moving instance of shared geometry or as
 * separate triangles with world-space corners at both ends. The constructor normalises the
 * segment's times, emit reserves a block of face identifiers and sends the geometry, and setupHit
 * turns a hit's tag back into a face by subtracting the start of that block. emit must therefore
 * run before any hit is set up.
 */
#include "geometry/staticmesh/MovingMeshGeomGen.h"

#include "geometry/staticmesh/DefMeshInfo.h"
#include "geometry/staticmesh/MeshInstance.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

MovingMeshGeomGen::MovingMeshGeomGen(MeshInstance* instance, int segment, BaseMeshShadeData<1>* shadeData)
    : MeshGeomGen<1>(instance, instance->sampleMeshes[segment], segment, shadeData),
      nextMeshInfo(instance->segmentEndMeshes[segment]), segment(segment) {
  const int n = instance->sampleCount;
  const double* t = instance->sampleTimes;
  const double range = t[n - 1] - t[0];
  // Samples that share one time give a segment without length: it does not move.
  if (range != 0) {
    // Sample times 0, 1 and 4 give segment 1 the range 0.25 to 1.
    time0 = float((t[segment] - t[0]) / range);
    time1 = float((t[segment + 1] - t[0]) / range);
  }
}

void MovingMeshGeomGen::emit(TeskRenderer* renderer, RayServerInterface* environmentServer) {
  raySrv = renderer ? renderer->getSequenceData().rayServer : nullptr;
  auto* mesh = static_cast<DefMeshInfo*>(meshInfo);
  auto* next = static_cast<DefMeshInfo*>(nextMeshInfo);
  if (!raySrv || !mesh || !next) return;
  const int numFaces = mesh->getNumFaces();
  id = raySrv->newId();
  // One identifier is reserved per face, including faces skipped below, so firstFaceId + i always
  // leads back to face i.
  firstFaceId = raySrv->reserveIds(numFaces);
  const TraceTransform& T0 = instance->sampleTransforms[segment];
  const TraceTransform& T1 = instance->sampleTransforms[segment + 1];
  raySrv->movingMeshBegin(meshInfo, nextMeshInfo, T0, T1, firstFaceId);
  // A placed copy moves as an instance record between its two transforms.
  const TraceTransform ends[2] = {T0, T1};
  const float times[2] = {time0, time1};
  // The instance record goes to the main ray server only, so it is not used when an environment
  // server also needs the geometry. If the server declines it, the triangles are sent instead.
  if (instance->sharedGeometry >= 0 && !environmentServer &&
      raySrv->addInstance(this, firstFaceId, instance->sharedGeometry, 2, ends, times)) {
    // movingMeshBegin has already been called, so this early exit must close it too.
    raySrv->movingMeshEnd(instance, 0);
    return;
  }
  const Vector* v0 = mesh->getVertices();
  const Vector* v1 = next->getVertices();
  const int* faces = mesh->getFaces();
  float start[9], end[9];
  for (int i = 0; i < numFaces; i++) {
    // The end mesh has the same faces, but its vertices may be bad where the start's are not.
    if (!mesh->isFaceValid(i) || !next->isFaceValid(i)) continue;
    for (int k = 0; k < 3; k++) {
      const int vi = faces[3 * i + k];
      const Vector p = place(T0, v0[vi]), q = place(T1, v1[vi]);
      for (int a = 0; a < 3; a++) {
        // Corners are packed one after another as x, y, z: the y of corner 2 lands at index 7.
        start[3 * k + a] = p[a];
        end[3 * k + a] = q[a];
      }
    }
    raySrv->addMovingTriangle(this, firstFaceId + i, start, end, time0, time1);
    if (environmentServer) environmentServer->addMovingTriangle(this, firstFaceId + i, start, end, time0, time1);
  }
  raySrv->movingMeshEnd(instance, 0);
}

int MovingMeshGeomGen::setupHit(const RayRecord& hit, IntersectionData& info) {
  GenericPrimitive* primitive = hit.hit.primitive;
  auto* mesh = static_cast<DefMeshInfo*>(meshInfo);
  auto* next = static_cast<DefMeshInfo*>(nextMeshInfo);
  if (!primitive || !mesh || !next) return 0;
  const int face = int(hit.hit.surfaceTag) - firstFaceId;  // a placed copy's record has the copy's tag
  if (!mesh->isFaceValid(face) || !next->isFaceValid(face)) return 0;
  // Comes before the normals, which read info.bary.
  beginHitRecord(hit, info, face);
  // A segment without length uses its start. Otherwise, time 0.5 in a segment from 0.25 to 0.75
  // gives a = 0.5.
  const float a = time1 > time0 ? (hit.time - time0) / (time1 - time0) : 0.0f;
  const Vector n0 = instance->normalMatrices[segment] * mesh->getNormal(face, info.bary);
  const Vector n1 = instance->normalMatrices[segment + 1] * next->getNormal(face, info.bary);
  info.normal = n0 * (1 - a) + n1 * a;
  const TraceTransform& T0 = instance->sampleTransforms[segment];
  const TraceTransform& T1 = instance->sampleTransforms[segment + 1];
  // The start mesh's corner indices serve both vertex arrays, which relies on the two meshes
  // having the same topology.
  const int* f = mesh->getFaces() + 3 * face;
  Vector c[3];
  for (int k = 0; k < 3; k++)
    c[k] = place(T0, mesh->getVertices()[f[k]]) * (1 - a) + place(T1, next->getVertices()[f[k]]) * a;
  info.p0 = c[0];
  info.e1 = c[1] - c[0];
  info.e2 = c[2] - c[0];
  return 1;
}

}  // namespace TUtils
