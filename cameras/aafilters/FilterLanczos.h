// The Lanczos filter: one sinc lobe over radius size / 2.
#pragma once
#include "cameras/aafilters/FilterSettings.h"
#include "cameras/filters/LanczosFilter.h"

namespace TUtils {

class FilterLanczos final : public SizedFilter<FilterLanczos, LanczosFilter> {
public:
  static constexpr float defaultSize = 1.5f;
  using SizedFilter::SizedFilter;
};

}  // namespace TUtils
