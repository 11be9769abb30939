// The shade instance of a smoothed mesh's primitives: the displaced-mesh
// form, whose original point of a hit on a triangle a smoothed face made is
// the face's unsmoothed, undisplaced mesh point under the hit (taken to
// object space; for a triangle the ray server keeps, the hit's point of its
// base triangle); any other hit answers as the displaced form. Owns nothing;
// read-only, shared by render threads.
#pragma once
#include "geometry/meshbase/BaseDisplacedMeshShadeInstance.h"

namespace TUtils {

template <int Moving>
class BaseSmoothedMeshShadeInstance : public BaseDisplacedMeshShadeInstance<Moving> {
public:
  using BaseDisplacedMeshShadeInstance<Moving>::BaseDisplacedMeshShadeInstance;
  Vector getOriginalPoint(const Vector& point, const TeskContext& context) override;
};

extern template class BaseSmoothedMeshShadeInstance<0>;
extern template class BaseSmoothedMeshShadeInstance<1>;

}  // namespace TUtils
