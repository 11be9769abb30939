// EXT_CHAMFERED_EDGES: the normal rounded over edges within a radius.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;

class ChamferedEdgesInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_CHAMFERED_EDGES; }
  const char* getName() override { return "EXT_CHAMFERED_EDGES"; }
  // World space, normalised, facing as the hit's normals do.
  virtual Vector getChamferedNormal(const TeskContext& context, float radius) = 0;
};

}  // namespace TUtils
