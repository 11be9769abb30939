// The plug-in base of the materials of texture libraries: a TeskPlugin
// followed by a material part and a BSDF part. getInterface answers
// EXT_TESK_PLUGIN, EXT_MATERIAL and EXT_BSDF, then the attached interfaces;
// shade, newBSDF and deleteBSDF are the derived class's.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskMaterial.h"

namespace TUtils {

class TeskMaterial : public TeskPlugin, public MaterialInterface, public BSDFInterface {
public:
  explicit TeskMaterial(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MATERIAL) return static_cast<MaterialInterface*>(this);
    if (id == EXT_BSDF) return static_cast<BSDFInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
};

}  // namespace TUtils
