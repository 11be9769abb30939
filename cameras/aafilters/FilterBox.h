// The box filter: a square of side size.
#pragma once
#include "cameras/aafilters/FilterSettings.h"
#include "cameras/filters/BoxFilter.h"

namespace TUtils {

class FilterBox final : public SizedFilter<FilterBox, BoxFilter> {
public:
  static constexpr float defaultSize = 1.5f;
  using SizedFilter::SizedFilter;
};

}  // namespace TUtils
