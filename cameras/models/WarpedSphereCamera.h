// The warped spherical camera: the spherical camera's longitude, with the
// row's height t taken as the ray's height along U directly (equal-area
// rows). The lens sample is ignored.
#pragma once
#include "cameras/models/SphereCamera.h"

namespace TUtils {

class WarpedSphereCamera : public SphereCamera {
public:
  bool getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) override;
};

}  // namespace TUtils
