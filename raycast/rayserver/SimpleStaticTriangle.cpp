/*
 * Answers the virtual normal query through normal(), ignoring the ray.
 */
#include "raycast/rayserver/SimpleStaticTriangle.h"

namespace TeskRaycast {

Vector SimpleStaticTriangle::getGNormal(const RayRecord& ray) const { return normal(); }

}  // namespace TeskRaycast
