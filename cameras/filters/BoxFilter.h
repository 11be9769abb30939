// The box: weight 1 on the square -r <= dx < r, -r <= dy < r, else 0.
#pragma once
#include "platform/core/ImageFilter.h"

namespace TUtils {

class BoxFilter : public ImageFilter {
public:
  BoxFilter() { radius = 0.5f; }
  float evaluate(double dx, double dy) const override;
};

}  // namespace TUtils
