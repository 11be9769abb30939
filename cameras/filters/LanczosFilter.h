// A single lobe of the sinc stretched over the radius: 1 at the centre, 0 at the radius.
#pragma once
#include "platform/core/ImageFilter.h"

namespace TUtils {

class LanczosFilter : public ImageFilter {
public:
  LanczosFilter() { radius = 1.0f; }
  float evaluate(double dx, double dy) const override;
};

}  // namespace TUtils
