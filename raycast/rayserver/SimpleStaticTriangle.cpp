#include "raycast/rayserver/SimpleStaticTriangle.h"

namespace TeskRaycast {

Vector SimpleStaticTriangle::getGNormal(const RayRecord& ray) const {
  Vector p0 = vertex(0);
  return triangleNormal(vertex(1) - p0, vertex(2) - p0);
}

}  // namespace TeskRaycast
