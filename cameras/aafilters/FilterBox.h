// The box filter: a square of side size.
#pragma once
#include "cameras/aafilters/FilterSettings.h"
#include "cameras/filters/BoxFilter.h"

namespace TUtils {

class FilterBox final : public SizedFilter<FilterBox, BoxFilter, 1.5f> {
public:
  using SizedFilter::SizedFilter;
};

}  // namespace TUtils
