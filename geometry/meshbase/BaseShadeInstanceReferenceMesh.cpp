/*
 * Finds the point of the reference mesh that corresponds to a hit, by reusing the hit's face index
 * and barycentrics on that mesh. The interface is offered only while the owner holds a reference
 * mesh, and getReferencePoint still has a world-space answer for faces that mesh lacks.
 */
#include "geometry/meshbase/BaseShadeInstanceReferenceMesh.h"

#include "geometry/meshbase/BaseMeshInstance.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

template <int Moving>
BaseShadeInstanceReferenceMesh<Moving>::BaseShadeInstanceReferenceMesh(int sampleIndex, BaseMeshInstance* owner)
    : BaseShadeInstance<Moving>(sampleIndex, owner) {}

template <int Moving>
BaseMeshInstance* BaseShadeInstanceReferenceMesh<Moving>::meshOwner() const {
  return static_cast<BaseMeshInstance*>(this->owner);
}

template <int Moving>
PluginInterface* BaseShadeInstanceReferenceMesh<Moving>::getInterface(PluginInterfaceId id) {
  // A null here is final and does not fall through to the base, so callers can tell from the query
  // whether a reference mesh exists for the frame.
  if (id == EXT_REFERENCED_SURFACE) return meshOwner()->referenceMesh ? static_cast<ReferencedSurface*>(this) : nullptr;
  return BaseShadeInstance<Moving>::getInterface(id);
}

template <int Moving>
Vector BaseShadeInstanceReferenceMesh<Moving>::getReferencePoint(const TeskContext& context) {
  const BaseMeshInstance* o = meshOwner();
  const int face = context.rayresult.faceIndex;
  if (MeshInfo* ref = o->referenceMesh)
    if (face >= 0 && face < ref->getNumFaces()) {
      // The reference mesh is placed by its own transform, not by the sample transforms of the
      // moving instance.
      const TraceTransform& t = o->referenceTransform;
      return t.m * ref->getPoint(face, context.rayresult.bary) +
             t.offs.toVector();
    }
  TracePoint offset;
  if (context.renderer) offset = context.renderer->getFrameData().pointOffset;
  const TracePoint& h = context.rayresult.hitPoint;
  // The offset is added before narrowing to float, so no precision is lost ahead of the sum.
  return Vector(float(h.x + offset.x), float(h.y + offset.y), float(h.z + offset.z));
}

template class BaseShadeInstanceReferenceMesh<0>;
template class BaseShadeInstanceReferenceMesh<1>;

}  // namespace TUtils
