// EXT_MAPPED_SURFACE_2: map channels by name.
#pragma once
#include "framework/base/InterfaceIds.h"

namespace TUtils {

class MappedSurface2 : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_MAPPED_SURFACE_2; }
  const char* getName() override { return "EXT_MAPPED_SURFACE_2"; }
  // The number of the channel of that name (what MappedSurface's queries
  // take), -1 when there is none (or the name is null).
  virtual int getChannelIndex(const char* name) = 0;
};

}  // namespace TUtils
