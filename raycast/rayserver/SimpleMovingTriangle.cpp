/*
 * Blends both stored edges to the ray's time before crossing them, so the normal follows the
 * motion; its length is not normalized.
 */
#include "raycast/rayserver/SimpleMovingTriangle.h"

#include "raycast/rayserver/SimpleStaticTriangle.h"

namespace TeskRaycast {

Vector SimpleMovingTriangle::getGNormal(const RayRecord& ray) const {
  const float u = fraction(ray.time);
  Vector e1, e2;
  for (int a = 0; a < 3; a++) {
    e1[a] = p[3 + a] + (q[3 + a] - p[3 + a]) * u;
    e2[a] = p[6 + a] + (q[6 + a] - p[6 + a]) * u;
  }
  return triangleNormal(e1, e2);
}

}  // namespace TeskRaycast
