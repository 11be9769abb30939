/*
 * Turns a chord's deviation in world space into pixels, and maps homogeneous trim points onto the
 * surface so that trim chords use that same measure.
 */
#include "geometry/nurbs/TessellationEvaluators.h"

#include "geometry/nurbs/SurfaceEvaluator.h"
#include "platform/core/TeskFrameData.h"

#include <cmath>

namespace TUtils {

float ProjectedPixelLengthEvaluator::error(const Vector& a, const Vector& b, const Vector& c) {
  const Vector m = (a + b) * 0.5f;
  const float d = (c - m).length();
  const TracePoint& eye = view.cameraView.position;
  const double dx = double(m.x) - eye.x, dy = double(m.y) - eye.y, dz = double(m.z) - eye.z;
  const double D = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Size of one pixel at unit distance: fov 1 over 1000 pixels gives about 0.001, so at D = 10 a
  // deviation of 0.02 counts as 2 pixels.
  const float s = std::tan(view.fov / float(view.output.imgWidth));
  return float(d / (D * s));
}

float TrimsFlatnessEvaluator::error(const Vector& a, const Vector& b, const Vector& c) {
  return pixelEvaluator->error(a, b, c);
}

void TrimsFlatnessEvaluator::map(Vector& out, const TrimVertex& p) {
  const double u = p.y / p.w, v = p.x / p.w;  // divided in float
  out = homogeneousToVector(evaluateSurfacePoint(*evaluator, u, v));
}

}  // namespace TUtils
