// The Gaussian filter, its own kernel: radius size / 2, sigma half the
// radius, divided by its integral over the plane. It has no cut-off of its
// own: the image sampler's radius bounds it.
#pragma once
#include "cameras/aafilters/FilterSettings.h"

namespace TUtils {

class FilterGaussian final : public FilterSettings, public ImageFilter {
public:
  static constexpr float defaultSize = 3.0f;

  using FilterSettings::FilterSettings;
  static void declareParams(ParamBlock<FilterGaussian> p);
  void setupSequenceData(TeskSequenceData& sdata) override;
  float evaluate(double dx, double dy) const override;

  float twoSigmaSquared = 1;  // 2 sigma^2
  float normaliser = 1;       // 2 sigma^2 pi, the integral
};

}  // namespace TUtils
