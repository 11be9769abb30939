// The orthographic camera: parallel rays along V from a view rectangle of
// Wv x Hv world units centred on P. The lens sample is ignored.
#pragma once
#include "cameras/models/Camera.h"

namespace TUtils {

class OrthoCamera : public Camera {
public:
  bool getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) override;
  void worldToImage(const Vector& point, float& x, float& y, float lu, float lv) override;

  float viewWidth = 0, viewHeight = 0;  // Wv and Hv
  float invWidth = 0, invHeight = 0;    // 1/W and 1/H
};

}  // namespace TUtils
