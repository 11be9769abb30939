// The cylindrical camera: the horizontal angle spread across the image.
// The point variant sends every ray from P, rows rising along U by the
// vertical scale k at unit distance; the orthographic variant sends
// horizontal rays from a vertical segment of height h through P. The lens
// sample is ignored.
#pragma once
#include "cameras/models/Camera.h"

namespace TUtils {

class CylindricCamera : public Camera {
public:
  bool getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) override;

  float horizontalAngle = 0;  // radians across the image
  float verticalScale = 0;    // k
  float cylinderHeight = 0;   // h, world units
  int pointVariant = 1;       // 1 point, 0 orthographic
  float invWidth = 0, invHeight = 0;  // 1/W and 1/H
};

}  // namespace TUtils
