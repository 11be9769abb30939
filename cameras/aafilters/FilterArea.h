// The area filter: a disc of radius size / 2.
#pragma once
#include "cameras/aafilters/FilterSettings.h"
#include "cameras/filters/DiscFilter.h"

namespace TUtils {

class FilterArea final : public SizedFilter<FilterArea, DiscFilter> {
public:
  static constexpr float defaultSize = 1.5f;
  using SizedFilter::SizedFilter;
};

}  // namespace TUtils
