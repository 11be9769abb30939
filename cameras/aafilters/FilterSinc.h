// The sinc filter: a Lanczos-windowed sinc of radius size / 2, ringing.
#pragma once
#include "cameras/aafilters/FilterSettings.h"
#include "cameras/filters/SincLanczosFilter.h"

namespace TUtils {

class FilterSinc final : public SizedFilter<FilterSinc, SincLanczosFilter> {
public:
  static constexpr float defaultSize = 4.0f;
  using SizedFilter::SizedFilter;
};

}  // namespace TUtils
