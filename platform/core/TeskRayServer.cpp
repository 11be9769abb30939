#include "platform/core/TeskRayServer.h"

namespace TUtils {

// Out of line so that the classes' type information lives in the core library.
Resource::~Resource() = default;
GeometryGenerator::~GeometryGenerator() = default;
GenericPrimitive::~GenericPrimitive() = default;
IntersectCallback::~IntersectCallback() = default;
RayServerInterface::~RayServerInterface() = default;

}  // namespace TUtils
