// The Cook filter, its own kernel: a Gaussian exp(-d^2) lowered by its value
// at the radius (size / 2), so that it reaches 0 there; not normalised.
#pragma once
#include "cameras/aafilters/FilterSettings.h"

namespace TUtils {

class FilterCookVariable final : public FilterSettings, public ImageFilter {
public:
  static constexpr float defaultSize = 3.0f;

  using FilterSettings::FilterSettings;
  static void declareParams(ParamBlock<FilterCookVariable> p);
  void setupSequenceData(TeskSequenceData& sdata) override;
  float evaluate(double dx, double dy) const override;

  float radiusSquared = 0;
};

}  // namespace TUtils
