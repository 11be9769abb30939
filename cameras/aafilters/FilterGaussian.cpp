/*
 * Weights an offset by a normalised Gaussian, whose two constants setupSequenceData derives from
 * the width ahead of the evaluate calls.
 */
#include "cameras/aafilters/FilterGaussian.h"

#include "cameras/filters/FilterMath.h"
#include "platform/core/TeskSequenceData.h"

#include <cmath>

namespace TUtils {

void FilterGaussian::declareParams(ParamBlock<FilterGaussian> p) {
  p.Float("size", defaultSize, "Filter width").bind(&FilterGaussian::size);
}

void FilterGaussian::setupSequenceData(TeskSequenceData& sdata) {
  radius = usableSize(sdata, defaultSize) * 0.5f;
  // Size 3 gives radius 1.5, sigma 0.75, twoSigmaSquared 2 * 0.5625 = 1.125 and a normaliser of
  // about 3.534.
  const float sigma = radius * 0.5f;
  twoSigmaSquared = 2.0f * sigma * sigma;
  normaliser = twoSigmaSquared * float(filterPi);
  sdata.imageFilter = this;
}

float FilterGaussian::evaluate(double dx, double dy) const {
  const float exponent = float(-(dx * dx + dy * dy) / twoSigmaSquared);
  return float(std::exp(double(exponent)) / normaliser);
}

}  // namespace TUtils
