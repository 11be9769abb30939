// The per-object answers the core asks of a hit's shade instance under
// 0xFFFF0001: the hit's point, ray direction and normals in the node's
// world placement (inWorld non-zero) or its creation placement.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;

class DefaultTeskShadeInstance : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_DEFAULT_SHADE_INSTANCE; }
  const char* getName() override { return nullptr; }
  virtual Vector getBasePoint(const TeskContext& context, int inWorld) = 0;
  virtual Vector getBaseRayDirection(const TeskContext& context, int inWorld) = 0;
  virtual Vector getBaseNormal(const TeskContext& context, int inWorld) = 0;
  virtual Vector getBaseGeometricNormal(const TeskContext& context, int inWorld) = 0;
};

}  // namespace TUtils
