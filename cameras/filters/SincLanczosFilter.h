// The sinc windowed by a Lanczos lobe as wide as the radius; its side lobes
// ring (negative weights from one pixel out).
#pragma once
#include "platform/core/ImageFilter.h"

namespace TUtils {

class SincLanczosFilter : public ImageFilter {
public:
  SincLanczosFilter() { radius = 1.5f; }
  float evaluate(double dx, double dy) const override;
};

}  // namespace TUtils
