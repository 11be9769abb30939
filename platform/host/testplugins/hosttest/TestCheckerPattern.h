// The test texture map's pattern of uvw: a smooth blend from color2 to
// color1 by f = 0.5 + 0.5 sin(2 pi size u) sin(2 pi size v) (1 - f with
// invert), so that a test can compute every pixel it must answer.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/Point3.h"

#include <cmath>

inline AColor testCheckerColor(const Point3& uvw, float size, const AColor& color1, const AColor& color2, bool invert) {
  const double twoPi = 6.283185307179586;
  double f = 0.5 + 0.5 * std::sin(twoPi * size * uvw.x) * std::sin(twoPi * size * uvw.y);
  if (invert) f = 1.0 - f;
  const float g = float(f);
  return color2 + (color1 - color2) * g;
}
