// EXT_ORIGINAL_POINT_INTERFACE: a world point taken back to the object's
// undeformed surface.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;

class OriginalPointInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_ORIGINAL_POINT_INTERFACE; }
  const char* getName() override { return "EXT_ORIGINAL_POINT_INTERFACE"; }
  virtual Vector getOriginalPoint(const Vector& point, const TeskContext& context) = 0;
};

}  // namespace TUtils
