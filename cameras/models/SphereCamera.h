// The spherical camera: longitude across the image, latitude down it, every
// ray from P. The image centre looks along V; x growing turns towards R, y
// growing turns down. The lens sample is ignored.
#pragma once
#include "cameras/models/Camera.h"

namespace TUtils {

class SphereCamera : public Camera {
public:
  bool getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) override;

  float su = 0, sv = 0;  // horizontal and vertical angle fractions per pixel

protected:
  // The longitude theta of column x and the wrapped height t of row y.
  double longitude(double x) const;
  float height01(double y) const;
};

}  // namespace TUtils
