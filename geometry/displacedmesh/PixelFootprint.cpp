/*
 * Computes one pixel scale and one quaternion, then applies both to the camera's right and up
 * axes, so the two differentials keep their lengths and right angle.
 */
#include "geometry/displacedmesh/PixelFootprint.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

#include <cmath>

namespace TUtils {

namespace {

// u rotated by the unit quaternion (w, q).
Vector rotatedByQuaternion(const Vector& u, float w, const Vector& q) {
  const Vector t = crossf(q, u) * 2.0f;
  return u + t * w + crossf(q, t);
}

}  // namespace

void setPixelFootprint(TeskContext& context, const Vector& towards) {
  TeskRenderer* r = context.renderer;
  if (!r) return;
  const TeskFrameData& frame = r->getFrameData();
  const int width = frame.output.imgWidth;
  // Distance 10, field of view 1 and 1000 pixels give a step of 0.01.
  const float s = width > 0 ? float(context.rayresult.distance) * frame.fov / float(width) : 0.0f;
  Vector right = frame.cameraView.axes[0], up = frame.cameraView.axes[1];
  const Vector& view = frame.cameraView.axes[2];
  const float cosine = dotf(view, towards);
  const Vector axis = crossf(view, towards);
  const float sine = axis.length();
  if (std::fabs(cosine - 1) > 1e-8f && sine > 1e-8f) {
    const float half = std::atan2(sine, cosine) * 0.5f;
    // Dividing by sine makes the axis unit length, as the rotation needs; atan2 takes the angle
    // from the ratio alone, so the length of `towards` cancels.
    const Vector q = axis * (std::sin(half) / sine);
    right = rotatedByQuaternion(right, std::cos(half), q);
    up = rotatedByQuaternion(up, std::cos(half), q);
  }
  context.rayresult.dPdx = right * s;
  context.rayresult.dPdy = up * s;
}

}  // namespace TUtils
