/*
 * Hands itself on as the kernel, scaling its cubic by the radius of 2 the constructor sets.
 */
#include "cameras/aafilters/FilterCatmullRom.h"

#include "platform/core/TeskSequenceData.h"

#include <cmath>

namespace TUtils {

void FilterCatmullRom::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  sdata.imageFilter = this;
}

float FilterCatmullRom::evaluate(double dx, double dy) const {
  const float d2 = float(dx * dx + dy * dy);
  // With radius 2, t equals d: d = 1.5 takes the second branch, (-3.375 + 11.25 - 12 + 4) / 2 =
  // -0.0625.
  const double t = 2.0f * std::sqrt(d2) / radius;
  if (t < 1) return float((3 * t * t * t - 5 * t * t + 2) / 2);
  if (t < 2) return float((-t * t * t + 5 * t * t - 8 * t + 4) / 2);
  return 0.0f;
}

}  // namespace TUtils
