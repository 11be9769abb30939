// A camera for tests that stands in a camera slot: it makes no rays (both
// ray operations answer false); a test overrides what it watches.
#pragma once
#include "platform/core/TeskCamera.h"

namespace TUtils {

class StubCamera : public TeskCamera {
public:
  bool getScreenRay(double, double, double, float, float, TraceRay&, double&, double&, RayDerivatives*,
                    Color*) override {
    return false;
  }
  bool getScreenRays(CameraRayBundle&, const double*, const double*, const float*, const float*, bool*,
                     bool) override {
    return false;
  }
};

}  // namespace TUtils
