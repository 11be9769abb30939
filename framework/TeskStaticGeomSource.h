// The base of every static geometry plug-in: a TeskPlugin with an
// EXT_STATIC_GEOM_SOURCE part that makes one render instance per scene node.
#pragma once
#include "framework/BaseInstance.h"
#include "framework/base/TeskPlugin.h"

namespace TUtils {

struct Transform;
class MaterialInterface;
class BSDFInterface;
class LightListInterface;

class StaticGeomSourceInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_STATIC_GEOM_SOURCE; }
  const char* getName() override { return "EXT_STATIC_GEOM_SOURCE"; }
  // The core's arguments for one scene node, in the core's order. `registry`
  // is the node's plug-in for what an instance may ask of it: the core's
  // instance registry (a TeskInstanceRegistry) or the medium the node's
  // object encloses (its EXT_VOLUMETRIC part); null for neither.
  virtual BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                                    PluginBase* registry, LightListInterface* lightList, const Transform& tm,
                                    int objectID, const char* userAttributes, int primaryVisibility) = 0;
  virtual void deleteInstance(BaseInstance* instance) = 0;
};

class TeskStaticGeomSource : public TeskPlugin, public StaticGeomSourceInterface {
public:
  explicit TeskStaticGeomSource(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_STATIC_GEOM_SOURCE) return static_cast<StaticGeomSourceInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void deleteInstance(BaseInstance* instance) override;
};

}  // namespace TUtils
