/*
 * Gets the local uvw placement of a hit from the smoothed face behind it, using the compiled mesh
 * only to translate the channel number into a position.
 */
#include "geometry/meshbase/BaseSmoothedMeshShadeData.h"

#include "geometry/meshbase/BaseMeshInstance.h"
#include "framework/SmoothedFaceInterface.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRayServer.h"

namespace TUtils {

template <int Moving>
Transform BaseSmoothedMeshShadeData<Moving>::getLocalUVWTransform(const TeskContext& context, int channel) {
  const BaseMeshInstance* o = this->meshOwner();
  const int i = this->sampleIndex;
  // Both tables are indexed by this object's own sample, even in the static form.
  MeshInfo** table = Moving ? o->sampleMeshes : o->firstCompatibleMeshes;
  MeshInfo* mesh = table && i >= 0 && i < o->sampleCount ? table[i] : nullptr;
  if (!mesh) return Transform::identity();
  const int position = mesh->getMapChannelIndex(channel);
  if (position < 0) return Transform::identity();
  // The stored face object wins. Otherwise the hit primitive's owner is tried, and the
  // dynamic_cast yields null if that owner is no smoothed face.
  SmoothedFaceInterface* face = faceObject;
  if (!face && context.rayresult.hitPrimitive)
    face = dynamic_cast<SmoothedFaceInterface*>(context.rayresult.hitPrimitive->owner);
  if (!face) return Transform::identity();
  Transform t = Transform::identity();
  // The call takes the channel's position, not its number, and writes the offset and the matrix
  // straight into `t`.
  face->getUVW(t.offs, context.rayresult.faceIndex, context.rayresult.bary, position, nullptr, &t.m);
  return t;
}

template class BaseSmoothedMeshShadeData<0>;
template class BaseSmoothedMeshShadeData<1>;

}  // namespace TUtils
