#include "shading/materials/brdfsampled/MeasuredBRDFTable.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskTexture.h"

#include <cmath>

namespace TUtils {

namespace {

constexpr float halfPi = float(M_PI / 2);

// floor(t) as a cell index of [0, n - 1]; a non-number gives 0.
int cellIndex(float t, int n) {
  if (!(t == t)) return 0;
  float f = std::trunc(t);
  if (f > t) f -= 1;
  if (f < 0) return 0;
  return f >= float(n - 1) ? n - 1 : int(f);
}

// t in [0, n]; a non-number gives 0.
float clampPosition(float t, int n) {
  if (!(t > 0)) return 0;
  return t > float(n) ? float(n) : t;
}

}  // namespace

float azimuth01(float y, float x) {
  float a = std::atan2(y, x) / pi * 0.5f;
  if (a < 0) a += 1;
  return a;
}

Color MeasuredBRDFTable::eval(const Vector& a, const Vector& b) const {
  if (!bitmap) return Color();
  const Vector sum = a + b;
  const Vector h = sum / sum.length();
  // b x z, normalised: not a number when h is the normal, and then so is
  // the difference azimuth (y_in 0 below).
  const Vector side(h.y, -h.x, 0);
  const Vector bn = side / side.length();
  const Vector cn = crossf(h, bn);
  const float ah = azimuth01(h.y, h.x);

  const float thetaD = std::acos(dotf(h, b));
  const int itd = cellIndex(thetaD / halfPi * float(diffThetaCount), diffThetaCount);
  const float xIn = clampPosition(std::acos(h.z) / halfPi * float(halfThetaCells), halfThetaCells);
  const int iph = cellIndex(ah * float(halfPhiCells), halfPhiCells);
  const float phiD = std::fabs(std::atan2(dotf(cn, b), dotf(bn, b)));
  const float yIn = clampPosition(phiD / pi * float(diffPhiCount), diffPhiCount);

  const float x = (float(itd * halfThetaCells) + xIn) / float(width);
  const float y = (float(iph * diffPhiCount) + yIn) / float(height);
  return bitmap->getPixel(x, y, BitmapBufferInterface::filterNone).color;
}

}  // namespace TUtils
