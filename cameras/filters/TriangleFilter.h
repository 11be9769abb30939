// The cone: 1 at the centre falling linearly to 0 at the radius.
#pragma once
#include "platform/core/ImageFilter.h"

namespace TUtils {

class TriangleFilter : public ImageFilter {
public:
  TriangleFilter() { radius = 1.0f; }
  float evaluate(double dx, double dy) const override;
};

}  // namespace TUtils
