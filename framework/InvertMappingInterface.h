// EXT_INVERT_MAPPING: from a uvw point of a map channel to the surface point
// that carries it, as a complete hit record.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Vector.h"

namespace TUtils {

struct IntersectionData;

class InvertMappingInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_INVERT_MAPPING; }
  const char* getName() override { return "EXT_INVERT_MAPPING"; }
  // Answers non-zero when `result` was filled; otherwise its leading fields are cleared.
  virtual int invertMapping(const Vector& uvw, int channel, IntersectionData& result, void* d) = 0;
};

}  // namespace TUtils
