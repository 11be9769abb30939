// The shading normal of a hit on a mesh displaced along its normals: the
// undisplaced normal N at the point, bent by the gradient of the displacement
// texture (the core's auto-bump) times the amount, so that shading sees the
// displaced surface's slopes without the tessellation's facets. Run by
// MeshInfo::shadePoint with the context placed on the point: it sets the
// context's pixel footprint (the camera axes turned onto N), bumps the colour
// texture, else the float one, and leaves N + amount (g x N) scaled to N's
// length in `normal` (N itself when that is shorter than 1e-6 or there is no
// texture).
//
// Built on the caller's stack for one evaluation; `params` is not owned and
// only read, so threads each run their own.
#pragma once
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

namespace TUtils {

class DisplacementNormalShader : public ShadePointCallback {
public:
  explicit DisplacementNormalShader(const DisplacementParams* params) : params(params) {}
  void shade(TeskContext& context) override;

  const DisplacementParams* params;
  Vector normal{0, 0, 0};
};

}  // namespace TUtils
