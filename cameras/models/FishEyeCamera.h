// The fish-eye camera: a virtual mirror ball. An eye at the local origin
// looks along local +y at a unit sphere centred at C = (0, d, 0); each eye
// ray that meets the sphere is bent there (curve k: 1 mirrors it, 0 sends
// it along the normal, 2 leaves it straight) and leaves from the hit point.
// Local x, y, z map to R, V, U of the negated frame that setFrame stores,
// so the bent rays travel along the camera's view direction; the sphere's
// centre sits at P. Pixels beyond the sphere's outline have no ray.
#pragma once
#include "cameras/models/Camera.h"

namespace TUtils {

class FishEyeCamera : public Camera {
public:
  FishEyeCamera();
  bool getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) override;
  void setLookAt(const Vector& eye, const Vector& target, const Vector& up) override;
  void setFrame(const Vector& position, const Vector& direction, const Vector& up, const Vector& right) override;

  float sx = 0, sy = 0;        // pixel scales of the eye rays
  float cx = 160, cy = 120;    // image centre
  float curve = 1;             // k
  Vector centre{0, 2, 0};      // C = (0, d, 0)
  float lensRadius = 0;        // rho; always 0 here
};

}  // namespace TUtils
