// The triangle filter: a cone of radius size / 2.
#pragma once
#include "cameras/aafilters/FilterSettings.h"
#include "cameras/filters/TriangleFilter.h"

namespace TUtils {

class FilterTriangle final : public SizedFilter<FilterTriangle, TriangleFilter> {
public:
  static constexpr float defaultSize = 1.5f;
  using SizedFilter::SizedFilter;
};

}  // namespace TUtils
