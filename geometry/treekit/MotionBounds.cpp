/*
 * Re-expresses a moving record against another velocity, widening its box by the drift between the
 * two.
 */
#include "geometry/treekit/MotionBounds.h"

namespace TUtils {

MotionBounds rebaseMovingBox(const MotionBounds& b, const Vector& w) {
  MotionBounds r;
  r.velocity = w;
  r.t0 = b.t0;
  r.t1 = b.t1;
  for (int a = 0; a < 3; a++) {
    const float d = b.velocity[a] - w[a];
    // For times 0 to 2 and d = 3 the products are 0 and 6, so only the maximum moves; a negative d
    // swaps their order.
    const float x0 = b.t0 * d, x1 = b.t1 * d;
    r.box.pmin[a] = b.box.pmin[a] + std::min(x0, x1);
    r.box.pmax[a] = b.box.pmax[a] + std::max(x0, x1);
  }
  return r;
}

}  // namespace TUtils
