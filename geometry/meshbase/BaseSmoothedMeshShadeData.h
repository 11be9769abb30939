// The shade data of a hit on a smoothed mesh: as BaseMeshShadeData, except
// that the local uvw placement comes from the smoothed surface (the face
// object kept here, or else the owner of the hit primitive) rather than from
// the flat triangle. uvw coordinates themselves still come from the flat mesh.
#pragma once
#include "geometry/meshbase/BaseMeshShadeData.h"

namespace TUtils {

class SmoothedFaceInterface;

template <int Moving>
class BaseSmoothedMeshShadeData : public BaseMeshShadeData<Moving> {
public:
  BaseSmoothedMeshShadeData(int sampleIndex, BaseMeshInstance* owner, SmoothedFaceInterface* faceObject)
      : BaseMeshShadeData<Moving>(sampleIndex, owner), faceObject(faceObject) {}

  // The derivative matrix with the uvw as offset, untransformed and not
  // blended; the identity with a zero offset for a channel the mesh lacks or
  // when no smoothed face answers for the hit.
  Transform getLocalUVWTransform(const TeskContext& context, int channel) override;

  SmoothedFaceInterface* faceObject;
};

extern template class BaseSmoothedMeshShadeData<0>;
extern template class BaseSmoothedMeshShadeData<1>;

}  // namespace TUtils
