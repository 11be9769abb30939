#include "platform/core/TeskRayServer.h"

namespace TUtils {

// Out of line so that the classes' type information lives in the core library.
Resource::~Resource() = default;
GeometryGenerator::~GeometryGenerator() = default;
GenericPrimitive::~GenericPrimitive() = default;
IntersectCallback::~IntersectCallback() = default;
RayServerInterface::~RayServerInterface() = default;

int NearestHitRecorder::hit(RayRecord& ray, int hitResult, int) {
  if (hitResult && ray.hit.primitive && ray.hit.primitive->owner) filled = ray.hit.primitive->owner->setupHit(ray, data);
  return 0;
}

}  // namespace TUtils
