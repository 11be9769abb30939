// The base of a plug-in that puts geometry into the frame itself (an
// EXT_GEOM_GEN part beside its TeskPluginInterface): the render loop calls
// addGeometry after every frameBegin and removeGeometry before frameEnd.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskNode.h"

namespace TUtils {

class TeskGeomGen : public TeskPlugin, public GeomGenInterface {
public:
  explicit TeskGeomGen(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_GEOM_GEN) return static_cast<GeomGenInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
};

}  // namespace TUtils
