/*
 * Supplies hit points, normals and surface velocity for a mesh instance by evaluating the hit's
 * face and barycentrics on the sample's compiled mesh. Normals leave the mesh in object space and
 * pass through the inherited finishNormal, which both normal queries share. Velocity instead
 * compares the same surface point on two neighbouring samples, each placed by its own transform.
 * Nothing is cached, so every query depends only on the context and the owner's per-frame tables.
 */
#include "geometry/meshbase/BaseMeshShadeInstance.h"

#include "geometry/meshbase/BaseMeshInstance.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

template <int Moving>
BaseMeshShadeInstance<Moving>::BaseMeshShadeInstance(int sampleIndex, BaseMeshInstance* owner)
    : BaseShadeInstanceReferenceMesh<Moving>(sampleIndex, owner) {}

template <int Moving>
PluginInterface* BaseMeshShadeInstance<Moving>::getInterface(PluginInterfaceId id) {
  // Only this class adds the original-point interface; the base handles the rest, including the
  // reference surface.
  if (id == EXT_ORIGINAL_POINT_INTERFACE) return static_cast<OriginalPointInterface*>(this);
  return BaseShadeInstanceReferenceMesh<Moving>::getInterface(id);
}

template <int Moving>
MeshInfo* BaseMeshShadeInstance<Moving>::ownMesh() const {
  const BaseMeshInstance* o = this->meshOwner();
  const int i = this->sampleIndex;
  // The table and the index are both tested before the lookup, so a sample index outside the
  // frame's range gives null.
  return o->sampleMeshes && i >= 0 && i < o->sampleCount ? o->sampleMeshes[i] : nullptr;
}

template <int Moving>
Vector BaseMeshShadeInstance<Moving>::getLocalHitPoint(const TeskContext& context) {
  MeshInfo* mesh = ownMesh();
  return mesh ? mesh->getPoint(context.rayresult.faceIndex, context.rayresult.bary) : Vector(0, 0, 0);
}

template <int Moving>
Vector BaseMeshShadeInstance<Moving>::getVelocity(const TeskContext& context) {
  const BaseMeshInstance* o = this->meshOwner();
  const int i = this->sampleIndex;
  MeshInfo* mesh = ownMesh();
  // This must come before the reads at i + 1 below, which would run past the arrays on the last
  // sample.
  if (!mesh || i + 1 >= o->sampleCount) return Vector(0, 0, 0);
  MeshInfo* end = o->segmentEndMeshes[i];
  const int face = context.rayresult.faceIndex;
  const Vector& bary = context.rayresult.bary;
  // Using one face and one barycentric on both meshes follows a single surface point, which relies
  // on the two meshes having matching faces.
  const TracePoint w0 = transformPoint(o->sampleTransforms[i], TracePoint(mesh->getPoint(face, bary)));
  const TracePoint w1 = transformPoint(o->sampleTransforms[i + 1], TracePoint(end->getPoint(face, bary)));
  const float dt = float(o->sampleTimes[i + 1] - o->sampleTimes[i]);
  if (dt == 0) return Vector(0, 0, 0);
  // Per unit of ray time, which spans the frame's motion interval.
  float frameLength = dt;
  // For samples 0.25 apart in a motion interval of 0.5, the displacement is scaled by 0.5 / 0.25 =
  // 2. Without a renderer the length stays `dt`, and the plain displacement is returned.
  if (context.renderer) {
    const TeskFrameData& frame = context.renderer->getFrameData();
    frameLength = float(frame.mbIntervalEnd - frame.mbIntervalStart);
  }
  // Subtracting before the conversion to float keeps small movements that rounding the world
  // positions first could lose.
  const Vector d(float(w1.x - w0.x), float(w1.y - w0.y), float(w1.z - w0.z));
  return d * frameLength / dt;
}

template <int Moving>
Vector BaseMeshShadeInstance<Moving>::getBaseNormal(const TeskContext& context, int inWorld) {
  MeshInfo* mesh = ownMesh();
  const Vector n = mesh ? mesh->getNormal(context.rayresult.faceIndex, context.rayresult.bary) : Vector(0, 0, 0);
  return this->finishNormal(context, n, inWorld);
}

template <int Moving>
Vector BaseMeshShadeInstance<Moving>::getBaseGeometricNormal(const TeskContext& context, int inWorld) {
  MeshInfo* mesh = ownMesh();
  // The geometric normal needs only the face index, since it is constant over a flat triangle.
  const Vector n = mesh ? mesh->getGeometricNormal(context.rayresult.faceIndex) : Vector(0, 0, 0);
  return this->finishNormal(context, n, inWorld);
}

template <int Moving>
Vector BaseMeshShadeInstance<Moving>::getOriginalPoint(const Vector& point, const TeskContext& context) {
  return this->worldToObjectPoint(context, point);
}

template class BaseMeshShadeInstance<0>;
template class BaseMeshShadeInstance<1>;

}  // namespace TUtils
