/*
 * Weights an offset by a Gaussian lowered to 0 at the radius; setupSequenceData has to run before
 * evaluate, which reads the radiusSquared derived there.
 */
#include "cameras/aafilters/FilterCookVariable.h"

#include "platform/core/TeskSequenceData.h"

#include <cmath>

namespace TUtils {

void FilterCookVariable::declareParams(ParamBlock<FilterCookVariable> p) {
  p.Float("size", defaultSize, "Filter width").bind(&FilterCookVariable::size);
}

void FilterCookVariable::setupSequenceData(TeskSequenceData& sdata) {
  radius = usableSize(sdata, defaultSize) * 0.5f;
  radiusSquared = radius * radius;
  sdata.imageFilter = this;
}

float FilterCookVariable::evaluate(double dx, double dy) const {
  const float e = float(dx * dx + dy * dy);
  // Beyond the radius the difference below would be negative, so it is cut to 0.
  if (e > radiusSquared) return 0.0f;
  return float(std::exp(-double(e)) - std::exp(-double(radiusSquared)));
}

}  // namespace TUtils
