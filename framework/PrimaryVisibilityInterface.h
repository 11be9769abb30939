// EXT_PRIMARY_VISIBILITY: whether camera rays see a geometry plug-in.
#pragma once
#include "framework/base/InterfaceIds.h"

namespace TUtils {

class PrimaryVisibilityInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_PRIMARY_VISIBILITY; }
  const char* getName() override { return "EXT_PRIMARY_VISIBILITY"; }
  virtual int getPrimaryVisibility() = 0;
};

}  // namespace TUtils
