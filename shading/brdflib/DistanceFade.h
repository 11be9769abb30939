// The fade of a distance-limited reflection towards the environment: over the
// last fall-off fraction of the maximum distance, a child ray that hit
// something blends its traced colour into the environment colour seen along
// the same ray. Shared by the mirror and the glossy BSDFs.
#pragma once
#include "platform/core/TeskContext.h"

namespace TUtils {

// `child` is the last child the BSDF spawned (may be null). Answers the traced
// colour unchanged unless the limit is on, the child hit something within the
// fall-off zone and the zone is longer than 1e-6. Writes the environment
// colour into the child's result colour when it fades.
inline Color fadeTracedToEnvironment(TeskContext* child, int distanceLimit, float maxDistance, float falloff,
                                     const Color& traced) {
  if (!distanceLimit || !child || !(child->hitFlags & (hitFlagSurface | hitFlagOther))) return traced;
  const double f = double(falloff) * maxDistance;
  if (f <= 1e-6) return traced;
  const double dist = child->rayresult.distance;
  if (dist <= maxDistance - f) return traced;
  child->mtlresult.color = child->getEnvironment();
  const float k = float((maxDistance - dist) / f);
  return traced * k + (child->mtlresult.color * child->colorMultiplier) * (1 - k);
}

}  // namespace TUtils
