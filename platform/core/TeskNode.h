// The core's scene node as other plug-ins reach it: a plug-in that answers
// EXT_GEOM_GEN and EXT_TESK_PLUGIN, whose node part gives its render
// identifier. The context passed may be blank (only its volume members set).
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "framework/base/TeskCoreApi.h"

namespace TUtils {


class TESK_CORE_API GeomGenInterface : public PluginInterface {
public:
  ~GeomGenInterface() override;
  PluginInterfaceId getId() override { return EXT_GEOM_GEN; }
  const char* getName() override { return "EXT_GEOM_GEN"; }
};

// The node part of the core's node class; it follows the EXT_TESK_PLUGIN part.
class TESK_CORE_API TeskNodeInterface {
public:
  virtual ~TeskNodeInterface();
  // Stable for the whole render.
  virtual int getRenderID(TeskContext& context) = 0;
};

// The node part of a plug-in reached through its EXT_TESK_PLUGIN part, or
// null when the plug-in is no node of the core.
TESK_CORE_API TeskNodeInterface* nodeInterfaceOf(TeskPluginInterface* plugin);

}  // namespace TUtils
