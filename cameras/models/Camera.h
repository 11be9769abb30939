// A camera model: the pure geometry of one projection. It turns an image
// position (pixels: x to the right, y down, (0, 0) the top-left corner, the
// centre at (W/2, H/2)) and a lens sample (lu, lv) in [0, 1)^2 into a primary
// ray with a unit direction, and for some projections a world point back
// into an image position. The camera frame is the position P and the unit
// vectors R (right), U (up) and V (where the camera looks).
//
// A model holds no renderer state: its sampler embeds it by value, fills it
// at each frame start, and from then on every render thread reads it at once.
#pragma once
#include "framework/base/Vector.h"
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskContext.h"

namespace TUtils {

class Camera {
public:
  // The ray through (x, y) with lens sample (lu, lv); derivatives may be
  // null. False: the position has no ray.
  virtual bool getRay(double x, double y, float lu, float lv, TraceRay& ray, RayDerivatives* derivatives) = 0;
  // getRay for each of the bundle's rays; succeeded[i] holds each answer.
  // True when every ray succeeded.
  virtual bool getRays(CameraRayBundle& bundle, const double* xs, const double* ys, const float* lus,
                       const float* lvs, bool* succeeded, bool withDerivatives);
  // The image position of a world point through lens sample (lu, lv);
  // models without an inverse write (0, 0).
  virtual void worldToImage(const Vector& point, float& x, float& y, float lu, float lv) { x = y = 0; }
  virtual void update() {}
  virtual void setLookAt(const Vector& eye, const Vector& target, const Vector& up);
  virtual void setFrame(const Vector& position, const Vector& direction, const Vector& up, const Vector& right);
  virtual void setClipping(bool on, float near, float far);
  // (point - P) . V
  virtual double viewDepth(const Vector& point) const;
  // Image x, y and 1/depth of a point for the perspective model; the point
  // itself for the others.
  virtual Vector worldToImageDepth(const Vector& point) { return point; }

  TracePoint position;         // P
  Vector right{1, 0, 0};       // R
  Vector up{0, 0, 1};          // U
  Vector direction{0, 1, 0};   // V
  float width = 320, height = 240;  // W and H in pixels (the pinhole keeps its own)
  bool clipping = false;       // the planes below are in force
  float clipNear = 0, clipFar = 0;  // along V from P

protected:
  ~Camera() = default;  // samplers embed their model; it is never deleted through this class
  // P + R a + U b + V c, the products in single precision, the sums in double.
  TracePoint offsetPoint(float a, float b, float c) const;
  // R a + V b + U c: a local (right, view, up) vector in the world.
  Vector local(const Vector& rvu) const { return right * rvu.x + direction * rvu.y + up * rvu.z; }
};

// The pixel derivative of the unit direction D/|D| from the derivative d of D.
Vector unitDerivative(const Vector& D, const Vector& d);
// The same with len = |D| and unitD = D/|D| at hand (zero for len <= 0; a NaN
// len gives NaN whatever unitD is).
inline Vector unitDerivative(const Vector& D, float len, const Vector& unitD, const Vector& d) {
  if (len <= 0) return Vector(0, 0, 0);
  return (d * len - D * dotf(unitD, d)) / (len * len);
}

}  // namespace TUtils
