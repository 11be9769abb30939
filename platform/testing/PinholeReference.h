// The pinhole view of tesk-render's "camera" block, for tests that cast the
// renderer's camera rays themselves: a position looking at a target, an up
// direction and a horizontal field of view (radians). Pixel (x, y) with
// sub-pixel position (sx, sy) in [0, 1) maps to the image plane at distance
// 1: row 0 is the top. Rays start at the position; directions are unit length.
#pragma once
#include "framework/base/Vector.h"

#include <cmath>

namespace TUtils {

class PinholeReference {
public:
  PinholeReference(const Vector& position, const Vector& target, const Vector& up, float fov, int width, int height)
      : position(position), width(width), height(height) {
    forward = normalize(target - position);
    right = normalize(crossf(forward, up));
    trueUp = crossf(right, forward);
    tanHalf = std::tan(0.5 * double(fov));
  }
  // False when the view is degenerate (target at the position, up along the view).
  bool valid() const {
    return forward.length() > 0.5f && right.length() > 0.5f && tanHalf > 0 && std::isfinite(tanHalf);
  }
  Vector direction(int x, int y, double sx = 0.5, double sy = 0.5) const {
    const double u = (2.0 * (x + sx) / width - 1.0) * tanHalf;
    const double v = (1.0 - 2.0 * (y + sy) / height) * tanHalf * height / width;
    return normalize(forward + right * float(u) + trueUp * float(v));
  }

  Vector position, forward, right, trueUp;
  double tanHalf;
  int width, height;
};

}  // namespace TUtils
