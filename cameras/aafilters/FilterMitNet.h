// The Mitchell-Netravali filter: radius size / 2, B from "blur" and C from
// "ringing".
#pragma once
#include "cameras/aafilters/FilterSettings.h"
#include "cameras/filters/MitchellNetravaliFilter.h"

namespace TUtils {

class FilterMitNet final : public SizedFilter<FilterMitNet, MitchellNetravaliFilter> {
public:
  static constexpr float defaultSize = 4.0f;
  using SizedFilter::SizedFilter;
  static void declareParams(ParamBlock<FilterMitNet> p);
  void setupSequenceData(TeskSequenceData& sdata) override;

  float blur = 0;     // "blur": B
  float ringing = 0;  // "ringing": C
};

}  // namespace TUtils
