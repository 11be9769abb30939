// The core's scene node as other plug-ins reach it: a plug-in that answers
// EXT_GEOM_GEN and EXT_TESK_PLUGIN, whose node part gives its render
// identifier. The context passed may be blank (only its volume members set).
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "framework/base/TeskCoreApi.h"

namespace TUtils {


class TeskRenderer;

// What puts geometry of its own into the frame. The render loop calls
// addGeometry on every plug-in other than its nodes after every frameBegin,
// before the ray server is built, and removeGeometry before frameEnd; both
// run while nothing shades. A plug-in without visible geometry keeps the
// defaults (nothing, and 0 for the queries).
class TESK_CORE_API GeomGenInterface : public PluginInterface {
public:
  ~GeomGenInterface() override;
  PluginInterfaceId getId() override { return EXT_GEOM_GEN; }
  const char* getName() override { return "EXT_GEOM_GEN"; }
  virtual void addGeometry(TeskRenderer* renderer) {}
  virtual void removeGeometry(TeskRenderer* renderer) {}
  // The render identifier the geometry's hits report (0: none).
  virtual int getGeometryFlags() { return 0; }
  virtual int queryGeometry1() { return 0; }
  virtual int queryGeometry2() { return 0; }
};

// The marker part (EXT_INFINITE_GEOM_GEN) of a light that puts its visible
// emitter into the scene itself; it has no operations.
class TESK_CORE_API InfiniteGeomGenInterface : public PluginInterface {
public:
  ~InfiniteGeomGenInterface() override;
  PluginInterfaceId getId() override { return EXT_INFINITE_GEOM_GEN; }
  const char* getName() override { return "EXT_INFINITE_GEOM_GEN"; }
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

// The node identifier of `node` (the render id its hits' shade data report
// as their instance id), through its EXT_GEOM_GEN part and its node part;
// false, `id` untouched, for null or a plug-in that is no node.
TESK_CORE_API bool nodeIdentifierOf(PluginBase* node, int& id);

}  // namespace TUtils
