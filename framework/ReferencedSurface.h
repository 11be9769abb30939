// EXT_REFERENCED_SURFACE: where a hit lies on the node's reference mesh.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;

class ReferencedSurface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_REFERENCED_SURFACE; }
  const char* getName() override { return "EXT_REFERENCED_SURFACE"; }
  virtual Vector getReferencePoint(const TeskContext& context) = 0;
};

}  // namespace TUtils
