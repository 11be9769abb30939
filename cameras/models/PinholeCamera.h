// The perspective camera with a thin lens: every ray of a pixel passes
// through the same point of the plane at the focal distance F in front of
// P, so F is the distance in focus. The lens point is a disc of radius A
// (or a polygon of N blades), stretched by the anisotropy; the bias
// exponent p pushes lens samples towards the rim (p < 1) or the centre.
#pragma once
#include "cameras/models/Camera.h"

namespace TUtils {

class PinholeCamera : public Camera {
public:
  bool getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) override;
  // Through the lens point of (lu, lv): the image position whose ray of
  // that lens point passes through the point; (0, 0) behind the camera.
  void worldToImage(const Vector& point, float& x, float& y, float lu, float lv) override;
  Vector worldToImageDepth(const Vector& point) override;
  // The lens point (lx, ly) of a lens sample, along R and U.
  void lensPoint(float lu, float lv, float& lx, float& ly) const;

  float fov = 0.7853982f;   // horizontal, radians
  float sx = 0, sy = 0;     // image-plane size of a pixel at unit distance (sy negative: y grows down)
  float imgWidth = 320, imgHeight = 400;  // W and H
  float aperture = 0;       // A
  float focalDistance = 1;  // F
  float biasExponent = 1;   // p
  int bladesOn = 0;
  int bladeCount = 0;       // N
  float bladeRotation = 0;  // radians
  float anisotropy = 0;     // alpha
};

}  // namespace TUtils
