// The camera TestProjectionCamera installs in a projection's private records:
// it maps a hit point (x, y, z) to the image position (x, y) and counts its
// frameBegin calls. Shared with the tests, which read the count through the
// projection's camera slot.
#pragma once
#include "platform/testing/StubCamera.h"

#include <atomic>

namespace TUtils {

class ProjectionTestCamera : public StubCamera {
public:
  bool mapHitToScreen(TeskContext& context, float xy[2], float* weight) override {
    xy[0] = float(context.rayresult.hitPoint.x);
    xy[1] = float(context.rayresult.hitPoint.y);
    if (weight) *weight = 1;
    return true;
  }
  void frameBegin(TeskRenderer*) override { frameBegins.fetch_add(1, std::memory_order_relaxed); }

  std::atomic<int> frameBegins{0};
};

}  // namespace TUtils
