// A renderer plug-in that lends the core BSDFs: a TeskPlugin with a
// BSDFInterface part (EXT_BSDF). The deriving class implements newBSDF and
// deleteBSDF; both run on the render threads.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskMaterial.h"

namespace TUtils {

class TeskBSDF : public TeskPlugin, public BSDFInterface {
public:
  explicit TeskBSDF(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_BSDF) return static_cast<BSDFInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
};

}  // namespace TUtils
