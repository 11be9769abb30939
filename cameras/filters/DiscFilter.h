// The disc: weight 1 within the radius (the edge included), else 0.
#pragma once
#include "platform/core/ImageFilter.h"

namespace TUtils {

class DiscFilter : public ImageFilter {
public:
  DiscFilter() { radius = 0.75f; }
  float evaluate(double dx, double dy) const override;
};

}  // namespace TUtils
