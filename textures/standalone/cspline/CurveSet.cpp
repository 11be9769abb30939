/*
 * Repeats each call over the three curves, so they keep one key count and are rebuilt together; a
 * colour look-up turns the position into a key parameter once and reads them all there.
 */
#include "textures/standalone/cspline/CurveSet.h"

#include <algorithm>

namespace TUtils {

void CurveSet::setCount(int n) {
  for (CSpline& c : curves) c.setCount(n);
}

void CurveSet::computeCoefficients() {
  for (CSpline& c : curves) c.computeCoefficients();
}

void CurveSet::eval(float t, float out[curveCount]) const {
  for (int i = 0; i < curveCount; i++) out[i] = curves[i].eval(t);
}

void CurveSet::colorAt(const CSpline& position, float x, float out[curveCount]) const {
  eval(position.findParameter(x), out);
  for (int i = 0; i < curveCount; i++) out[i] = std::max(std::min(out[i], 1.0f), 0.0f);
}

}  // namespace TUtils
