// The Mitchell-Netravali cubic in t = 2 d / r, scaled by 6 (6 - 2B at the
// centre): B weighs blur, C ringing (negative lobes beyond t = 1).
#pragma once
#include "platform/core/ImageFilter.h"

namespace TUtils {

class MitchellNetravaliFilter : public ImageFilter {
public:
  MitchellNetravaliFilter() { radius = 2.0f; }
  float evaluate(double dx, double dy) const override;

  float B = 1.0f / 3.0f;
  float C = 1.0f / 3.0f;
};

}  // namespace TUtils
