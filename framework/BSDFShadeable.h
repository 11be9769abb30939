// A Shadeable that offers a BSDF provider (EXT_BSDF) as a part of its own.
// Its plain shade() is the core's shading without a material: through the
// BSDFs of whatever provider getInterface(EXT_BSDF) answers (a derived class
// may answer another object's), and through the core's default material
// when it answers none.
#pragma once
#include "framework/Shadeable.h"
#include "platform/core/TeskMaterial.h"

namespace TUtils {

class BSDFShadeable : public Shadeable, public BSDFInterface {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_BSDF) return static_cast<BSDFInterface*>(this);
    return PluginBase::getInterface(id);
  }
  void shade(TeskContext& context) override {
    shadeThroughBSDF(context, static_cast<BSDFInterface*>(getInterface(EXT_BSDF)));
  }
  PluginBase* getPlugin() override { return static_cast<Shadeable*>(this); }
  // As shade() would: without a BSDF provider (nor a default material) the
  // hit stays opaque black.
  bool opaqueToShadows(TeskContext& context) override {
    return providerOpaqueToShadows(context, static_cast<BSDFInterface*>(getInterface(EXT_BSDF)));
  }
};

}  // namespace TUtils
